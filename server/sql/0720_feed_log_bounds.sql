-- The change log holds only what some socket may be sent, and no row of it is large.
-- Every server instance records in realtime.listeners the tables its sockets listen to (before a
-- join is answered, and again about every 30 s); a change of a table no instance listens to is not
-- written at all. A row whose JSON is over the size limit is kept as a stand-in: values over 1 KiB
-- are cut (text to its first 256 characters, lists and maps to empty ones), enough for the readers'
-- row rules and filters, and marked `trimmed`; its readers are told to read the row again instead of
-- being sent the cut values. Deletes only ever send the key, so they go out as before.

create table if not exists realtime.listeners (
  schema_name text not null,
  table_name text not null, -- '' for every table of the schema
  instance uuid not null,
  seen_at timestamptz not null default clock_timestamp(),
  primary key (schema_name, table_name, instance)
);
revoke all on realtime.listeners from public;

-- One row: the size limit of a change's row, written by the server at start from its setting.
create table if not exists realtime.capture_settings (
  only_row boolean primary key default true check (only_row),
  max_change_bytes integer not null check (max_change_bytes >= 1024)
);
insert into realtime.capture_settings (max_change_bytes) values (65536) on conflict do nothing;
revoke all on realtime.capture_settings from public;

alter table realtime.changes add column if not exists trimmed boolean not null default false;

create or replace function realtime.set_max_change_bytes(p_bytes integer) returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
  insert into realtime.capture_settings (only_row, max_change_bytes) values (true, p_bytes)
    on conflict (only_row) do update set max_change_bytes = excluded.max_change_bytes;
end
$$;
revoke all on function realtime.set_max_change_bytes(integer) from public;
grant execute on function realtime.set_max_change_bytes(integer) to authenticator;

-- An instance that stopped without saying so keeps its tables listened to for two minutes at most.
create or replace function realtime.listened(p_schema text, p_table text) returns boolean
language sql volatile security definer set search_path = pg_catalog, pg_temp as $$
  select exists (select 1 from realtime.listeners l
                  where l.schema_name = p_schema and l.table_name in (p_table, '')
                    and l.seen_at > clock_timestamp() - interval '2 minutes')
$$;
revoke all on function realtime.listened(text, text) from public;

-- Adds tables an instance listens to (schemas and tables side by side).
create or replace function realtime.listen(p_instance uuid, p_schemas text[], p_tables text[]) returns void
language sql security definer set search_path = pg_catalog, pg_temp as $$
  insert into realtime.listeners (schema_name, table_name, instance, seen_at)
  select distinct s, coalesce(t, ''), p_instance, clock_timestamp() from unnest(p_schemas, p_tables) x (s, t) where s is not null
  on conflict (schema_name, table_name, instance) do update set seen_at = excluded.seen_at
$$;
revoke all on function realtime.listen(uuid, text[], text[]) from public;
grant execute on function realtime.listen(uuid, text[], text[]) to authenticator;

-- The whole list of an instance's tables: these are renewed, its others dropped, and the rows of
-- instances long gone cleared.
create or replace function realtime.keep_listening(p_instance uuid, p_schemas text[], p_tables text[]) returns void
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
  perform realtime.listen(p_instance, p_schemas, p_tables);
  delete from realtime.listeners l
   where (l.instance = p_instance
          and (l.schema_name, l.table_name) not in (select s, coalesce(t, '') from unnest(p_schemas, p_tables) x (s, t)
                                                     where s is not null))
      or l.seen_at < clock_timestamp() - interval '10 minutes';
end
$$;
revoke all on function realtime.keep_listening(uuid, text[], text[]) from public;
grant execute on function realtime.keep_listening(uuid, text[], text[]) to authenticator;

-- A row as the log keeps it: whole up to `p_limit` bytes of JSON, else the stand-in described above.
create or replace function realtime.bounded(p_row jsonb, p_limit integer, out row_value jsonb, out trimmed boolean)
language plpgsql immutable set search_path = pg_catalog, pg_temp as $$
begin
  trimmed := p_row is not null and octet_length(p_row::text) > p_limit;
  if not trimmed then
    row_value := p_row;
    return;
  end if;
  select jsonb_object_agg(e.key, case when octet_length(e.value::text) <= 1024 then e.value
                                      when jsonb_typeof(e.value) = 'string' then to_jsonb(left(e.value #>> '{}', 256))
                                      when jsonb_typeof(e.value) = 'array' then '[]'::jsonb
                                      when jsonb_typeof(e.value) = 'object' then '{}'::jsonb
                                      else e.value end)
    into row_value
    from jsonb_each(p_row) e;
end
$$;

create or replace function realtime.max_change_bytes() returns integer
language sql stable security definer set search_path = pg_catalog, pg_temp as $$
  select coalesce((select max_change_bytes from realtime.capture_settings), 65536)
$$;
revoke all on function realtime.max_change_bytes() from public;

create or replace function realtime.capture() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  change_id bigint;
  cap integer;
  new_rec jsonb;
  old_rec jsonb;
  cut boolean := false;
begin
  if not realtime.listened(tg_table_schema, tg_table_name) then
    return null;
  end if;
  cap := realtime.max_change_bytes();
  if tg_op <> 'DELETE' then
    select b.row_value, b.trimmed into new_rec, cut from realtime.bounded(to_jsonb(new), cap) b;
  end if;
  if tg_op <> 'INSERT' then
    select b.row_value into old_rec from realtime.bounded(to_jsonb(old), cap) b;
  end if;
  insert into realtime.changes (schema_name, table_name, type, record, old_record, trimmed)
  values (tg_table_schema, tg_table_name, tg_op, new_rec, old_rec, cut)
  returning id into change_id;
  perform pg_notify('vantry_realtime', change_id::text);
  return null;
end
$$;
revoke all on function realtime.capture() from public;

create or replace function realtime.capture_inserts() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  change_id bigint;
  cap integer;
begin
  if not realtime.listened(tg_table_schema, tg_table_name) then
    return null;
  end if;
  cap := realtime.max_change_bytes();
  for change_id in
    insert into realtime.changes (schema_name, table_name, type, record, trimmed)
    select tg_table_schema, tg_table_name, 'INSERT', b.row_value, b.trimmed
      from inserted_rows n cross join lateral realtime.bounded(to_jsonb(n), cap) b
    returning id
  loop
    perform pg_notify('vantry_realtime', change_id::text);
  end loop;
  return null;
end
$$;
revoke all on function realtime.capture_inserts() from public;
