-- The store's writes: one procedure applies a batch of field-level changes to the caller's rows, each
-- change once. A change names its table and row and is one of
--   insert        a row never stored before (nothing happens when the id exists)
--   update        the given columns only, so another device's edit of another column survives
--   delete        the row, final
--   date_add / date_remove   one entry of a text-list column (a task's completed days)
--   count_set     one key of a map column (a day's count), removed when the count is null
-- Every change carries an id made by the client; a change whose id was applied before is skipped, so a
-- batch re-sent after a lost answer, or replayed at the next start, applies nothing twice.
-- The procedure runs as the caller: the tables' row rules decide what it may touch.

create table if not exists public.applied_changes (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  change_id uuid not null,
  applied_at timestamptz not null default now(),
  primary key (user_id, change_id)
);
create index if not exists applied_changes_age_idx on public.applied_changes (user_id, applied_at);

alter table public.applied_changes enable row level security;
drop policy if exists applied_changes_assurance on public.applied_changes;
create policy applied_changes_assurance on public.applied_changes as restrictive for all to public
  using ((select auth.aal_ok())) with check ((select auth.aal_ok()));
drop policy if exists applied_changes_own on public.applied_changes;
create policy applied_changes_own on public.applied_changes for all to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
revoke all on public.applied_changes from public, anon;
grant select, insert, delete on public.applied_changes to authenticated;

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
        cols := array_remove(cols, 'id');
        execute format('insert into public.%1$I (id%2$s) select $2%3$s from jsonb_populate_record(null::public.%1$I, $1) r
                          on conflict (id) do nothing',
                       tbl,
                       (select coalesce(string_agg(format(', %I', x), ''), '') from unnest(cols) x),
                       (select coalesce(string_agg(format(', r.%I', x), ''), '') from unnest(cols) x))
          using c -> 'values', rid;
      elsif kind = 'update' then
        cols := array_remove(array_remove(cols, 'id'), 'user_id');
        stamp := '';
        if 'updated_at' <> all (cols) and exists (select 1 from pg_attribute a where a.attrelid = format('public.%I', tbl)::regclass
                                                    and a.attname = 'updated_at' and not a.attisdropped) then
          stamp := ', updated_at = now()';
        end if;
        if cardinality(cols) = 0 and stamp = '' then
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
        select a.atttypid::regtype into typ from pg_attribute a
          where a.attrelid = format('public.%I', tbl)::regclass and a.attname = col and a.attnum > 0 and not a.attisdropped;
        if kind in ('date_add', 'date_remove') then
          if typ is distinct from 'text[]'::regtype or jsonb_typeof(c -> 'value') <> 'string' then
            raise exception 'a list change needs a list column and a text value' using errcode = '22023';
          end if;
          if kind = 'date_add' then
            execute format('update public.%1$I set %2$I = case when $1 = any (coalesce(%2$I, ''{}'')) then %2$I
                              else array_append(coalesce(%2$I, ''{}''), $1) end where id = $2', tbl, col)
              using c ->> 'value', rid;
          else
            execute format('update public.%1$I set %2$I = array_remove(coalesce(%2$I, ''{}''), $1) where id = $2', tbl, col)
              using c ->> 'value', rid;
          end if;
        else
          if typ is distinct from 'jsonb'::regtype or jsonb_typeof(c -> 'key') <> 'string'
             or coalesce(jsonb_typeof(c -> 'value'), 'null') not in ('number', 'null') then
            raise exception 'a count change needs a map column, a key and a number or null' using errcode = '22023';
          end if;
          execute format('update public.%1$I set %2$I = case when $3 is null or jsonb_typeof($3) = ''null''
                            then coalesce(%2$I, ''{}'') - $1
                            else jsonb_set(case when jsonb_typeof(%2$I) = ''object'' then %2$I else ''{}'' end, array[$1], $3) end
                          where id = $2', tbl, col)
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
      results := results || jsonb_build_object('change', cid, 'status', status);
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
