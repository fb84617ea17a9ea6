-- Who reaches the planner's rows. Each table has one restrictive gate (a user with a verified second
-- factor is served only with an aal2 token) and one permissive rule per command for the owner. Sharing
-- adds further permissive rules beside these; the gate still applies to them.

alter table public.profiles enable row level security;
alter table public.tasks enable row level security;
alter table public.trips enable row level security;
alter table public.events enable row level security;
alter table public.books enable row level security;
alter table public.transactions enable row level security;
alter table public.custom_themes enable row level security;

do $$
declare
  t text;
begin
  foreach t in array array['profiles', 'tasks', 'trips', 'events', 'books', 'transactions', 'custom_themes'] loop
    execute format('drop policy if exists %I on public.%I', t || '_assurance', t);
    execute format('create policy %I on public.%I as restrictive for all to public
                      using (auth.aal_ok()) with check (auth.aal_ok())', t || '_assurance', t);
  end loop;
end
$$;

-- profiles: the owner reads and updates their one row. The row is made with the account; the owner may
-- also insert it (their own id only) so that a client can repair a missing row.
drop policy if exists profiles_select_own on public.profiles;
create policy profiles_select_own on public.profiles for select to authenticated
  using (auth.aal_ok() and id = auth.uid());
drop policy if exists profiles_insert_own on public.profiles;
create policy profiles_insert_own on public.profiles for insert to authenticated
  with check (auth.aal_ok() and id = auth.uid());
drop policy if exists profiles_update_own on public.profiles;
create policy profiles_update_own on public.profiles for update to authenticated
  using (auth.aal_ok() and id = auth.uid())
  with check (auth.aal_ok() and id = auth.uid());

-- The collections: the owner does everything with their own rows.
do $$
declare
  t text;
begin
  foreach t in array array['tasks', 'trips', 'events', 'books', 'transactions', 'custom_themes'] loop
    execute format('drop policy if exists %I on public.%I', t || '_select_own', t);
    execute format('create policy %I on public.%I for select to authenticated
                      using (auth.aal_ok() and user_id = auth.uid())', t || '_select_own', t);
    execute format('drop policy if exists %I on public.%I', t || '_insert_own', t);
    execute format('create policy %I on public.%I for insert to authenticated
                      with check (auth.aal_ok() and user_id = auth.uid())', t || '_insert_own', t);
    execute format('drop policy if exists %I on public.%I', t || '_update_own', t);
    execute format('create policy %I on public.%I for update to authenticated
                      using (auth.aal_ok() and user_id = auth.uid())
                      with check (auth.aal_ok() and user_id = auth.uid())', t || '_update_own', t);
    execute format('drop policy if exists %I on public.%I', t || '_delete_own', t);
    execute format('create policy %I on public.%I for delete to authenticated
                      using (auth.aal_ok() and user_id = auth.uid())', t || '_delete_own', t);
  end loop;
end
$$;

revoke all on public.profiles, public.tasks, public.trips, public.events, public.books, public.transactions,
  public.custom_themes from anon, authenticated;
grant select, insert, update on public.profiles to authenticated;
grant select, insert, update, delete on public.tasks, public.trips, public.events, public.books,
  public.transactions, public.custom_themes to authenticated;
