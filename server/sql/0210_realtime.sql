-- Change feeds. A trigger on each feed table writes every row change to realtime.changes and
-- notifies its id on channel "vantry_realtime" (ids only, so no row ever meets NOTIFY's size limit).
-- Every server instance LISTENs on the same database, loads the change and sends it to the
-- subscribers whose own row rules let them read the row as it was at that change.

create schema if not exists realtime;
revoke all on schema realtime from public;
grant usage on schema realtime to authenticator;

create table if not exists realtime.changes (
  id bigserial primary key,
  schema_name text not null,
  table_name text not null,
  type text not null check (type in ('INSERT', 'UPDATE', 'DELETE')),
  record jsonb,      -- the new row (inserts and updates)
  old_record jsonb,  -- the old row (updates and deletes); kept whole for filters and row rules
  commit_timestamp timestamptz not null default clock_timestamp()
);
create index if not exists changes_time_idx on realtime.changes (commit_timestamp);
grant select on realtime.changes to authenticator;

create or replace function realtime.capture() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  change_id bigint;
begin
  insert into realtime.changes (schema_name, table_name, type, record, old_record)
  values (tg_table_schema, tg_table_name, tg_op,
          case when tg_op <> 'DELETE' then to_jsonb(new) end,
          case when tg_op <> 'INSERT' then to_jsonb(old) end)
  returning id into change_id;
  perform pg_notify('vantry_realtime', change_id::text);
  return null;
end
$$;
revoke all on function realtime.capture() from public;

-- Puts a table on the feed. It needs an "id" column: deletes are reported by it and rows looked up by it.
create or replace function realtime.enable(tbl regclass) returns void
language plpgsql as $$
begin
  if not exists (select 1 from pg_attribute where attrelid = tbl and attname = 'id' and attnum > 0 and not attisdropped) then
    raise exception 'table % has no id column', tbl;
  end if;
  execute format('drop trigger if exists vantry_realtime_capture on %s', tbl);
  execute format('create trigger vantry_realtime_capture after insert or update or delete on %s '
                 'for each row execute function realtime.capture()', tbl);
end
$$;

create or replace function realtime.disable(tbl regclass) returns void
language plpgsql as $$
begin
  execute format('drop trigger if exists vantry_realtime_capture on %s', tbl);
end
$$;
revoke all on function realtime.enable(regclass), realtime.disable(regclass) from public;

-- For the sender's check only, inside a transaction it always rolls back: puts the row back as it was
-- at the change (deleted rows included), so that a query run as a subscriber sees exactly that row
-- through the subscriber's own row rules. Triggers and key checks are off while it does so.
-- false: the row could not be staged, and nobody is sent the change.
create or replace function realtime.stage(p_change bigint) returns boolean
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  c realtime.changes;
  row_value jsonb;
  tbl regclass;
begin
  select * into c from realtime.changes where id = p_change;
  if not found then
    return false;
  end if;
  row_value := coalesce(c.record, c.old_record);
  tbl := to_regclass(format('%I.%I', c.schema_name, c.table_name));
  if tbl is null then
    return false;
  end if;
  perform set_config('session_replication_role', 'replica', true);
  execute format('delete from %s t where t.id = (jsonb_populate_record(null::%s, $1)).id', tbl, tbl) using row_value;
  execute format('insert into %s overriding system value select * from jsonb_populate_record(null::%s, $1)', tbl, tbl)
    using row_value;
  return true;
exception when others then
  return false;
end
$$;
revoke all on function realtime.stage(bigint) from public;
grant execute on function realtime.stage(bigint) to authenticator;

create or replace function realtime.prune(keep interval) returns bigint
language sql security definer set search_path = pg_catalog, pg_temp as $$
  with gone as (delete from realtime.changes where commit_timestamp < clock_timestamp() - keep returning 1)
  select count(*) from gone
$$;
revoke all on function realtime.prune(interval) from public;
grant execute on function realtime.prune(interval) to authenticator;
