-- Feed tables are keyed by their primary key, so tables without an "id" column (composite keys such
-- as members or friendships) can be on the feed too. A table without a primary key falls back to an
-- "id" column. Later migrations put their own tables on the feed with realtime.enable('schema.table').

-- The columns that pick out one row: the primary key in its order, else "id"; null when neither.
create or replace function realtime.key_columns(tbl regclass) returns text[]
language sql stable set search_path = pg_catalog, pg_temp as $$
  select coalesce(
    (select array_agg(a.attname::text order by k.ord)
       from pg_index i
       cross join lateral unnest(i.indkey) with ordinality as k(attnum, ord)
       join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum
      where i.indrelid = tbl and i.indisprimary),
    (select array['id'] from pg_attribute
      where attrelid = tbl and attname = 'id' and attnum > 0 and not attisdropped))
$$;
grant execute on function realtime.key_columns(regclass) to authenticator;

create or replace function realtime.enable(tbl regclass) returns void
language plpgsql as $$
begin
  if realtime.key_columns(tbl) is null then
    raise exception 'table % has neither a primary key nor an id column', tbl;
  end if;
  execute format('drop trigger if exists vantry_realtime_capture on %s', tbl);
  execute format('create trigger vantry_realtime_capture after insert or update or delete on %s '
                 'for each row execute function realtime.capture()', tbl);
end
$$;
revoke all on function realtime.enable(regclass) from public;

-- "t.a = r.a and t.b = r.b" over the key columns, for statements joining a table (t) to a row of it (r).
create or replace function realtime.key_match(tbl regclass) returns text
language sql stable set search_path = pg_catalog, pg_temp as $$
  select string_agg(format('t.%1$I = r.%1$I', c), ' and ') from unnest(realtime.key_columns(tbl)) as c
$$;
grant execute on function realtime.key_match(regclass) to authenticator;

create or replace function realtime.stage(p_change bigint) returns boolean
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  c realtime.changes;
  row_value jsonb;
  tbl regclass;
  matches text;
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
  matches := realtime.key_match(tbl);
  if matches is null then
    return false;
  end if;
  perform set_config('session_replication_role', 'replica', true);
  execute format('delete from %s t using jsonb_populate_record(null::%s, $1) r where %s', tbl, tbl, matches)
    using row_value;
  execute format('insert into %s overriding system value select * from jsonb_populate_record(null::%s, $1)', tbl, tbl)
    using row_value;
  return true;
exception when others then
  return false;
end
$$;
revoke all on function realtime.stage(bigint) from public;
grant execute on function realtime.stage(bigint) to authenticator;
