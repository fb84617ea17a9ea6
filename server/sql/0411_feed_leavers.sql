-- A row that an update takes out of a subscriber's sight (a task moved out of a shared list) reaches
-- that subscriber as a delete. The sender's check stages the row as it was before the update, the way
-- realtime.stage stages the row after it, inside a transaction it always rolls back.
create or replace function realtime.stage_old(p_change bigint) returns boolean
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  c realtime.changes;
  tbl regclass;
  matches text;
begin
  select * into c from realtime.changes where id = p_change;
  if not found or c.type <> 'UPDATE' or c.old_record is null then
    return false;
  end if;
  tbl := to_regclass(format('%I.%I', c.schema_name, c.table_name));
  if tbl is null then
    return false;
  end if;
  matches := realtime.key_match(tbl);
  if matches is null then
    return false;
  end if;
  perform set_config('session_replication_role', 'replica', true);
  -- The new image may carry another key: both go before the old one is put back.
  execute format('delete from %s t using jsonb_populate_record(null::%s, $1) r where %s', tbl, tbl, matches)
    using c.record;
  execute format('delete from %s t using jsonb_populate_record(null::%s, $1) r where %s', tbl, tbl, matches)
    using c.old_record;
  execute format('insert into %s overriding system value select * from jsonb_populate_record(null::%s, $1)', tbl, tbl)
    using c.old_record;
  return true;
exception when others then
  return false;
end
$$;
revoke all on function realtime.stage_old(bigint) from public;
grant execute on function realtime.stage_old(bigint) to authenticator;
