-- The same row rules as before, with auth.aal_ok() and auth.uid() wrapped in sub-selects: they do not
-- depend on the row, so the planner computes them once per statement instead of once or twice per row
-- (auth.aal_ok() is a security-definer function with a query of its own, which made a read of a
-- hundred rows cost a few hundred such calls).
do $$
declare
  t text;
begin
  foreach t in array array['profiles', 'tasks', 'trips', 'events', 'books', 'transactions', 'custom_themes'] loop
    execute format('alter policy %I on public.%I using ((select auth.aal_ok())) with check ((select auth.aal_ok()))',
                   t || '_assurance', t);
  end loop;
  foreach t in array array['tasks', 'trips', 'events', 'books', 'transactions', 'custom_themes'] loop
    execute format('alter policy %I on public.%I using ((select auth.aal_ok()) and user_id = (select auth.uid()))',
                   t || '_select_own', t);
    execute format('alter policy %I on public.%I with check ((select auth.aal_ok()) and user_id = (select auth.uid()))',
                   t || '_insert_own', t);
    execute format('alter policy %I on public.%I using ((select auth.aal_ok()) and user_id = (select auth.uid()))
                      with check ((select auth.aal_ok()) and user_id = (select auth.uid()))', t || '_update_own', t);
    execute format('alter policy %I on public.%I using ((select auth.aal_ok()) and user_id = (select auth.uid()))',
                   t || '_delete_own', t);
  end loop;
end
$$;

alter policy profiles_select_own on public.profiles using ((select auth.aal_ok()) and id = (select auth.uid()));
alter policy profiles_insert_own on public.profiles with check ((select auth.aal_ok()) and id = (select auth.uid()));
alter policy profiles_update_own on public.profiles using ((select auth.aal_ok()) and id = (select auth.uid()))
  with check ((select auth.aal_ok()) and id = (select auth.uid()));
