-- Field times belong to the server. Only `apply_changes` writes `change_times`, from the caller's own
-- changes: other writers (a share recipient's insert, a direct write of the row) cannot name the
-- column, so a row never carries a time someone made up. A change's time further ahead of the
-- server's clock than a lead (five minutes by default, VANTRY_CHANGE_TIME_LEAD_MS) is not taken as
-- newest: the change is timed at its arrival instead, and field times stored that far ahead count
-- for nothing and are cleared. One change that fails for what it holds is refused alone; the rest of
-- its batch applies.

create table app_private.change_time_settings (
  only_row boolean primary key default true check (only_row),
  lead_ms integer not null check (lead_ms between 0 and 86400000)
);
insert into app_private.change_time_settings (lead_ms) values (300000);

create or replace function app_private.set_change_time_lead(p_ms integer) returns void
language plpgsql security definer set search_path = '' as $$
begin
  if p_ms is null or p_ms not between 0 and 86400000 then
    raise exception 'the change time lead must be 0 to 86400000 ms' using errcode = '22023';
  end if;
  insert into app_private.change_time_settings (only_row, lead_ms) values (true, p_ms)
    on conflict (only_row) do update set lead_ms = excluded.lead_ms;
end
$$;
revoke all on function app_private.set_change_time_lead(integer) from public, anon, authenticated;
grant execute on function app_private.set_change_time_lead(integer) to vantry_worker;

-- The latest believable time, as the 15 digits of its ms: the server's clock plus the lead.
create or replace function app_private.change_time_horizon() returns text
language sql stable security definer set search_path = '' as $$
  select lpad(((extract(epoch from now()) * 1000)::bigint
               + coalesce((select s.lead_ms from app_private.change_time_settings s), 300000))::text, 15, '0')
$$;
revoke all on function app_private.change_time_horizon() from public;
grant execute on function app_private.change_time_horizon() to authenticated;

-- The field's last applied change is older than `at` (or unknown, or stamped beyond the horizon).
create or replace function app_private.change_time_before(times jsonb, field text, at text, horizon text)
returns boolean
language sql immutable set search_path = '' as $$
  select coalesce((select t from (select case when jsonb_typeof(times) = 'object' then times ->> field end) s(t)
                    where left(t, 15) collate "C" <= horizon collate "C"), '') collate "C" < at collate "C"
$$;
revoke all on function app_private.change_time_before(jsonb, text, text, text) from public;
grant execute on function app_private.change_time_before(jsonb, text, text, text) to authenticated;

-- `times` with `fields` set to `at`; entries older than the replay window (60 days) or beyond the
-- horizon are dropped.
create or replace function app_private.change_time_mark(times jsonb, fields text[], at text, horizon text)
returns jsonb
language sql stable set search_path = '' as $$
  select coalesce(pg_catalog.jsonb_object_agg(k, v), '{}') from (
    select e.key as k, e.value as v
      from pg_catalog.jsonb_each(case when pg_catalog.jsonb_typeof(times) = 'object' then times else '{}' end) e
     where e.key <> all (fields)
       and pg_catalog.jsonb_typeof(e.value) = 'string'
       and (e.value #>> '{}') collate "C" >= pg_catalog.lpad(((extract(epoch from pg_catalog.now()) - 60 * 86400) * 1000)::bigint::text, 15, '0') collate "C"
       and pg_catalog.left(e.value #>> '{}', 15) collate "C" <= horizon collate "C"
    union all
    select f, pg_catalog.to_jsonb(at) from pg_catalog.unnest(fields) f
  ) s
$$;
revoke all on function app_private.change_time_mark(jsonb, text[], text, text) from public;
grant execute on function app_private.change_time_mark(jsonb, text[], text, text) to authenticated;

-- The stamp the next update of one row is to carry (all null: none). Local to the transaction and
-- undone with a refused change's savepoint; read by the row trigger below, which writes the times
-- the caller has no right to write itself.
create or replace function app_private.change_stamp_for(tbl text, rid uuid, fields text[], at text) returns void
language sql volatile set search_path = '' as $$
  select pg_catalog.set_config('vantry.change_stamp',
           case when rid is null then '' else pg_catalog.jsonb_build_object('table', tbl, 'id', rid, 'fields', fields, 'at', at)::text end,
           true)
$$;
revoke all on function app_private.change_stamp_for(text, uuid, text[], text) from public;
grant execute on function app_private.change_stamp_for(text, uuid, text[], text) to authenticated;

create or replace function app_private.stamp_change_times() returns trigger
language plpgsql set search_path = '' as $$
declare
  s jsonb := nullif(pg_catalog.current_setting('vantry.change_stamp', true), '')::jsonb;
begin
  if s is not null and s ->> 'table' = tg_table_name and s ->> 'id' = new.id::text then
    new.change_times := app_private.change_time_mark(
      old.change_times, array(select pg_catalog.jsonb_array_elements_text(s -> 'fields')), s ->> 'at',
      app_private.change_time_horizon());
  end if;
  return new;
end
$$;
revoke all on function app_private.stamp_change_times() from public;

do $$
declare
  t text;
  cols text;
begin
  foreach t in array array['tasks', 'trips', 'events', 'books', 'transactions'] loop
    execute format('drop trigger if exists %I on public.%I', t || '_stamp_change_times', t);
    execute format('create trigger %I before update on public.%I for each row execute function app_private.stamp_change_times()',
                   t || '_stamp_change_times', t);
    -- Every column but the field times may be written as before.
    select string_agg(quote_ident(a.attname), ', ' order by a.attnum) into cols from pg_attribute a
     where a.attrelid = format('public.%I', t)::regclass and a.attnum > 0 and not a.attisdropped and a.attname <> 'change_times';
    execute format('revoke insert, update on public.%I from authenticated', t);
    execute format('grant insert (%s), update (%s) on public.%I to authenticated', cols, cols, t);
    -- Times made up before this: beyond the horizon they only ever blocked newer edits.
    execute format($u$update public.%I set change_times = coalesce((select jsonb_object_agg(e.key, e.value) from jsonb_each(change_times) e
                                                                where left(e.value #>> '{}', 15) collate "C" <= $1 collate "C"), '{}')
                       where jsonb_typeof(change_times) = 'object'
                         and exists (select 1 from jsonb_each(change_times) e where left(e.value #>> '{}', 15) collate "C" > $1 collate "C")$u$, t)
      using app_private.change_time_horizon();
  end loop;
end
$$;

-- A recipient's item starts with no field times, whatever was sent.
create or replace function app_private.shape_shared_task() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := auth.uid();
begin
  if me is null or new.user_id = me then
    return new;
  end if;
  new.name := btrim(coalesce(new.name, ''));
  if char_length(new.name) not between 1 and 200 then
    raise exception 'An item needs a name of 1 to 200 characters' using errcode = '22023';
  end if;
  if new.trip_id is not null then
    new.category := 'Personal';
    new.event_id := null;
  elsif new.event_id is not null then
    new.category := 'Personal';
  end if;
  new.frequency := 'One-time';
  new.urgency := case when new.urgency in ('Low', 'Medium', 'High') then new.urgency else 'Medium' end;
  new.start_date := coalesce(new.start_date, current_date);
  new.due_time := null;
  new.completed_dates := '{}';
  new.progress := '{}';
  new.completed_by := '{}';
  new.target_count := null;
  new.tag := null;
  new.workout_type := null;
  new.exercise_type := null;
  new.duration_min := null;
  new.change_times := '{}';
  new.created_at := now();
  return new;
end
$$;

create or replace function public.apply_changes(changes jsonb)
returns jsonb
language plpgsql
security invoker
set search_path = pg_catalog, pg_temp
as $$
declare
  uid uuid := auth.uid();
  c jsonb;
  results jsonb := '[]';
  tbl text;
  kind text;
  rid uuid;
  cid uuid;
  col text;
  cols text[];
  typ regtype;
  n bigint;
  status text;
  stamp text;
  at text;
  timed boolean;
  times jsonb;
  fresh text[];
  field text;
  horizon text := app_private.change_time_horizon();
  now_ms bigint := (extract(epoch from now()) * 1000)::bigint;
  i integer := 0;
begin
  if uid is null then
    raise exception 'sign in first' using errcode = '42501';
  end if;
  if changes is null or jsonb_typeof(changes) <> 'array' then
    raise exception 'changes must be a list' using errcode = '22023';
  end if;
  -- Ids of changes applied long ago are forgotten; nothing replays that late.
  delete from public.applied_changes where user_id = uid and applied_at < now() - interval '60 days';

  for c in select value from jsonb_array_elements(changes) loop
    status := 'ok';
    i := i + 1;
    begin
      if jsonb_typeof(c) <> 'object' then
        raise exception 'a change must be an object' using errcode = '22023';
      end if;
      cid := (c ->> 'change')::uuid;
      tbl := c ->> 'table';
      kind := c ->> 'kind';
      rid := (c ->> 'id')::uuid;
      if cid is null or rid is null then
        raise exception 'a change needs its own id and a row id' using errcode = '22023';
      end if;
      at := c ->> 'at';
      -- A time that cannot be read, or is further ahead of this clock than the lead allows, is not
      -- believed: the change is taken at its arrival, in batch order, so it still lands.
      if at is not null and (at !~ '^[0-9]{15}-[0-9]{4}-[0-9a-z]{1,36}$' or left(at, 15) collate "C" > horizon collate "C") then
        at := lpad((now_ms + i / 10000)::text, 15, '0') || '-' || lpad((i % 10000)::text, 4, '0') || '-server';
      end if;
      if tbl is null or not exists (
        select 1 from pg_attribute a join pg_class k on k.oid = a.attrelid join pg_namespace s on s.oid = k.relnamespace
        where s.nspname = 'public' and k.relname = tbl and k.relkind = 'r' and a.attname = 'id' and not a.attisdropped
          and tbl <> 'applied_changes') then
        raise exception 'unknown table %', coalesce(tbl, '(none)') using errcode = '22023';
      end if;

      -- Claimed first: a concurrent send of the same change waits here and then skips it.
      insert into public.applied_changes (user_id, change_id) values (uid, cid) on conflict do nothing;
      get diagnostics n = row_count;
      if n = 0 then
        results := results || jsonb_build_object('change', cid, 'status', 'ok');
        continue;
      end if;

      -- Only a timed change on a table that keeps field times is held to the newest-wins rule.
      timed := at is not null and exists (select 1 from pg_attribute a where a.attrelid = format('public.%I', tbl)::regclass
                                             and a.attname = 'change_times' and a.atttypid = 'jsonb'::regtype and not a.attisdropped);

      if kind in ('insert', 'update') then
        if jsonb_typeof(c -> 'values') <> 'object' then
          raise exception 'values must be an object' using errcode = '22023';
        end if;
        select array_agg(k order by k) into cols from jsonb_object_keys(c -> 'values') k;
        cols := coalesce(cols, '{}');
        foreach col in array cols loop
          if not exists (select 1 from pg_attribute a where a.attrelid = format('public.%I', tbl)::regclass
                           and a.attname = col and a.attnum > 0 and not a.attisdropped) then
            raise exception 'unknown column %', col using errcode = '22023';
          end if;
        end loop;
      end if;

      if kind = 'insert' then
        cols := array_remove(array_remove(cols, 'id'), 'change_times');
        execute format('insert into public.%1$I (id%2$s) select $2%3$s from jsonb_populate_record(null::public.%1$I, $1) r
                          on conflict (id) do nothing',
                       tbl,
                       (select coalesce(string_agg(format(', %I', x), ''), '') from unnest(cols) x),
                       (select coalesce(string_agg(format(', r.%I', x), ''), '') from unnest(cols) x))
          using c -> 'values', rid;
      elsif kind = 'update' then
        cols := array_remove(array_remove(array_remove(cols, 'id'), 'user_id'), 'change_times');
        if timed then
          -- A field changed later elsewhere keeps its value: this older change of it is acknowledged only.
          execute format('select change_times from public.%I where id = $1 for update', tbl) into times using rid;
          get diagnostics n = row_count;
          if n = 0 then
            cols := '{}';
          else
            select coalesce(array_agg(x order by x), '{}') into fresh from unnest(cols) x
              where app_private.change_time_before(times, x, at, horizon);
            if cardinality(fresh) < cardinality(cols) then status := 'stale'; end if;
            cols := fresh;
          end if;
        end if;
        stamp := '';
        if 'updated_at' <> all (cols) and exists (select 1 from pg_attribute a where a.attrelid = format('public.%I', tbl)::regclass
                                                    and a.attname = 'updated_at' and not a.attisdropped) then
          stamp := ', updated_at = now()';
        end if;
        if timed and cardinality(cols) > 0 then
          perform app_private.change_stamp_for(tbl, rid, cols, at);
        end if;
        if timed and cardinality(cols) = 0 then
          null;  -- n is the row's count from the read above
        elsif cardinality(cols) = 0 and stamp = '' then
          execute format('select count(*) from public.%I where id = $1', tbl) into n using rid;
        else
          execute format('update public.%1$I t set %2$s%3$s from jsonb_populate_record(null::public.%1$I, $1) r where t.id = $2',
                         tbl,
                         (select coalesce(string_agg(format('%I = r.%I', x, x), ', '), 'id = t.id') from unnest(cols) x),
                         stamp)
            using c -> 'values', rid;
          get diagnostics n = row_count;
          perform app_private.change_stamp_for(null, null, null, null);
        end if;
        if n = 0 then status := 'missing'; end if;
      elsif kind = 'delete' then
        execute format('delete from public.%I where id = $1', tbl) using rid;
      elsif kind in ('date_add', 'date_remove', 'count_set') then
        col := c ->> 'column';
        -- One day (or one count's key) is one field: of two operations on it, the newer one stands.
        field := col || ':' || coalesce(case when kind = 'count_set' then c ->> 'key' else c ->> 'value' end, '');
        if timed then
          execute format('select change_times from public.%I where id = $1 for update', tbl) into times using rid;
          get diagnostics n = row_count;
          if n > 0 and not app_private.change_time_before(times, field, at, horizon) then
            results := results || jsonb_build_object('change', cid, 'status', 'ok', 'stale', true);
            continue;
          end if;
        end if;
        stamp := '';
        if timed then perform app_private.change_stamp_for(tbl, rid, array[field], at); end if;
        select a.atttypid::regtype into typ from pg_attribute a
          where a.attrelid = format('public.%I', tbl)::regclass and a.attname = col and a.attnum > 0 and not a.attisdropped;
        if kind in ('date_add', 'date_remove') then
          if typ is distinct from 'text[]'::regtype or jsonb_typeof(c -> 'value') <> 'string' then
            raise exception 'a list change needs a list column and a text value' using errcode = '22023';
          end if;
          if kind = 'date_add' then
            execute format('update public.%1$I set %2$I = case when $1 = any (coalesce(%2$I, ''{}'')) then %2$I
                              else array_append(coalesce(%2$I, ''{}''), $1) end%3$s where id = $2', tbl, col, stamp)
              using c ->> 'value', rid;
          else
            execute format('update public.%1$I set %2$I = array_remove(coalesce(%2$I, ''{}''), $1)%3$s where id = $2', tbl, col, stamp)
              using c ->> 'value', rid;
          end if;
        else
          if typ is distinct from 'jsonb'::regtype or jsonb_typeof(c -> 'key') <> 'string'
             or coalesce(jsonb_typeof(c -> 'value'), 'null') not in ('number', 'null') then
            raise exception 'a count change needs a map column, a key and a number or null' using errcode = '22023';
          end if;
          execute format('update public.%1$I set %2$I = case when $3 is null or jsonb_typeof($3) = ''null''
                            then coalesce(%2$I, ''{}'') - $1
                            else jsonb_set(case when jsonb_typeof(%2$I) = ''object'' then %2$I else ''{}'' end, array[$1], $3) end%3$s
                          where id = $2', tbl, col, stamp)
            using c ->> 'key', rid, c -> 'value';
        end if;
        get diagnostics n = row_count;
        perform app_private.change_stamp_for(null, null, null, null);
        if n = 0 then status := 'missing'; end if;
      else
        raise exception 'unknown kind %', coalesce(kind, '(none)') using errcode = '22023';
      end if;

      -- A change that found no row changed nothing: it is not remembered, so a re-send says so again.
      if status = 'missing' then
        delete from public.applied_changes a where a.user_id = uid and a.change_id = cid;
      end if;
      if status = 'stale' then
        results := results || jsonb_build_object('change', cid, 'status', 'ok', 'stale', true);
      else
        results := results || jsonb_build_object('change', cid, 'status', status);
      end if;
    exception
      when others then
        -- What may pass on a second try (a conflict with another transaction, a connection, the
        -- server going down, a read-only call) fails the whole batch, so it is sent again.
        if left(sqlstate, 2) in ('08', '25', '40', '53', '57', '58', '72', 'XX') or sqlstate in ('55P03', '55006') then
          raise;
        end if;
        -- Anything else is about this change: it alone is refused, the rest of the batch applies.
        results := results || jsonb_build_object('change', c ->> 'change', 'status', 'refused', 'error', sqlerrm, 'code', sqlstate);
    end;
  end loop;
  return results;
end
$$;

revoke execute on function public.apply_changes(jsonb) from public, anon;
grant execute on function public.apply_changes(jsonb) to authenticated;
