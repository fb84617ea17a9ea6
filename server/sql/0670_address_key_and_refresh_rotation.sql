-- One rule for comparing e-mail addresses: PostgreSQL's lower() of the address (the server only
-- trims it). The unique index on auth.users is on lower(email), so every lookup, and the address
-- stored for a new user, goes through this function and agrees with the index on any letter
-- (qualified names and no search_path of its own, so the planner inlines it).
create or replace function auth.email_key(address text) returns text
language sql immutable parallel safe as $$
  select pg_catalog.lower(address)
$$;
revoke all on function auth.email_key(text) from public;
grant execute on function auth.email_key(text) to authenticator;

-- When a refresh token was spent by a refresh (not by a factor check or the end of its session):
-- the same token presented again shortly after is a second tab or a retried request, not a copy.
alter table auth.refresh_tokens add column if not exists rotated_at timestamptz;
