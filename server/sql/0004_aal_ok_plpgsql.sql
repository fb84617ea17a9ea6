-- The same rule as before, in PL/pgSQL: a SQL function with its own search_path is planned again on
-- every call, and the rule runs once per statement of every request and once per change-feed check.
create or replace function auth.aal_ok() returns boolean
language plpgsql stable security definer set search_path = auth, pg_temp as $$
begin
  return coalesce(auth.jwt() ->> 'aal', 'aal1') = 'aal2'
      or not exists (select 1 from auth.mfa_factors f
                      where f.user_id = auth.uid() and f.status = 'verified');
end
$$;
