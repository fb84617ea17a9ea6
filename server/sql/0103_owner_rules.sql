-- Owner-only row rules in one place. auth.owner_only(table, owner column, commands) gives a table the
-- restrictive assurance gate (a user with a verified second factor is served only with an aal2 token)
-- and, for each command, one permissive rule that lets a signed-in user reach only the rows whose
-- owner column is their id. auth.aal_ok() and auth.uid() sit in sub-selects so they run once per
-- statement. Sharing adds further permissive rules beside these; the gate still applies to them.
-- Migrations call it (as the superuser); nobody else may.
create or replace function auth.owner_only(tbl regclass, owner_column name,
                                           commands text[] default array['select', 'insert', 'update', 'delete'])
returns void language plpgsql set search_path = '' as $$
declare
  tname text := (select c.relname from pg_catalog.pg_class c where c.oid = tbl);
  rule text := format('(select auth.aal_ok()) and %I = (select auth.uid())', owner_column);
  cmd text;
begin
  if not exists (select 1 from pg_catalog.pg_attribute a
                 where a.attrelid = tbl and a.attname = owner_column and a.attnum > 0 and not a.attisdropped) then
    raise exception 'table % has no column %', tbl, owner_column;
  end if;
  execute format('alter table %s enable row level security', tbl);
  execute format('drop policy if exists %I on %s', tname || '_assurance', tbl);
  execute format('create policy %I on %s as restrictive for all to public '
                 'using ((select auth.aal_ok())) with check ((select auth.aal_ok()))', tname || '_assurance', tbl);
  foreach cmd in array commands loop
    if cmd not in ('select', 'insert', 'update', 'delete') then
      raise exception 'owner_only: unknown command %', cmd;
    end if;
    execute format('drop policy if exists %I on %s', tname || '_' || cmd || '_own', tbl);
    execute format('create policy %I on %s for %s to authenticated %s', tname || '_' || cmd || '_own', tbl, cmd,
                   case cmd when 'insert' then format('with check (%s)', rule)
                            when 'update' then format('using (%s) with check (%s)', rule, rule)
                            else format('using (%s)', rule) end);
  end loop;
end
$$;
revoke all on function auth.owner_only(regclass, name, text[]) from public;

-- The planner's tables, through the helper: the same rules they had.
select auth.owner_only('public.profiles', 'id', array['select', 'insert', 'update']);
select auth.owner_only(t, 'user_id')
  from unnest(array['public.tasks', 'public.trips', 'public.events', 'public.books', 'public.transactions',
                    'public.custom_themes']::regclass[]) t;
