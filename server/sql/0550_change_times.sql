-- Newest edit wins per field, whatever order changes arrive in. A change may carry `at`, the time
-- its device made it (a hybrid logical clock: "<ms, 15 digits>-<counter, 4 digits>-<device>", so
-- times compare as text). Each row keeps in `change_times` the time of the last applied change of
-- each field: a column by its name, one day of a list or one key of a count map as "column:entry".
-- A change older than its field's time is acknowledged (status ok, "stale") but not applied. A
-- change without a time applies as before and leaves the times alone. Deletes stay final.

alter table public.tasks add column if not exists change_times jsonb not null default '{}';
alter table public.trips add column if not exists change_times jsonb not null default '{}';
alter table public.events add column if not exists change_times jsonb not null default '{}';
alter table public.books add column if not exists change_times jsonb not null default '{}';
alter table public.transactions add column if not exists change_times jsonb not null default '{}';

-- The field's last applied change is older than `at` (or unknown).
create or replace function public.change_time_older(times jsonb, field text, at text)
returns boolean
language sql
immutable
set search_path = pg_catalog, pg_temp
as $$
  select coalesce(case when jsonb_typeof(times) = 'object' then times ->> field end, '') collate "C" < at collate "C"
$$;

-- `times` with `fields` set to `at`; entries older than the replay window (60 days) are dropped,
-- so a task ticked every day does not grow without end.
create or replace function public.change_time_stamp(times jsonb, fields text[], at text)
returns jsonb
language sql
stable
set search_path = pg_catalog, pg_temp
as $$
  select coalesce(jsonb_object_agg(k, v), '{}') from (
    select e.key as k, e.value as v
      from jsonb_each(case when jsonb_typeof(times) = 'object' then times else '{}' end) e
     where e.key <> all (fields)
       and jsonb_typeof(e.value) = 'string'
       and (e.value #>> '{}') collate "C" >= lpad(((extract(epoch from now()) - 60 * 86400) * 1000)::bigint::text, 15, '0') collate "C"
    union all
    select f, to_jsonb(at) from unnest(fields) f
  ) s
$$;

grant execute on function public.change_time_older(jsonb, text, text) to authenticated;
grant execute on function public.change_time_stamp(jsonb, text[], text) to authenticated;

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
      if at is not null and at !~ '^[0-9]{15}-[0-9]{4}-[0-9a-z]{1,36}$' then
        raise exception 'a change time must be ms-counter-device' using errcode = '22023';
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
              where public.change_time_older(times, x, at);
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
          stamp := stamp || format(', change_times = public.change_time_stamp(t.change_times, %L::text[], %L)', cols, at);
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
          if n > 0 and not public.change_time_older(times, field, at) then
            results := results || jsonb_build_object('change', cid, 'status', 'ok', 'stale', true);
            continue;
          end if;
        end if;
        stamp := case when timed then format(', change_times = public.change_time_stamp(change_times, %L::text[], %L)', array[field], at) else '' end;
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
      when data_exception or integrity_constraint_violation or insufficient_privilege or invalid_text_representation then
        -- Refused for what it holds: the other changes of the batch still apply.
        results := results || jsonb_build_object('change', c ->> 'change', 'status', 'refused', 'error', sqlerrm, 'code', sqlstate);
    end;
  end loop;
  return results;
end
$$;

revoke execute on function public.apply_changes(jsonb) from public, anon;
grant execute on function public.apply_changes(jsonb) to authenticated;
