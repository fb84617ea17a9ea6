-- A session that ends (sign-out of any scope, a reused refresh token, a deleted user) is announced
-- on channel "vantry_session_ended", so every server instance closes the change feeds opened with
-- its tokens at once instead of when the token runs out.
create or replace function auth.announce_session_end() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
begin
  if tg_op = 'DELETE' then
    perform pg_notify('vantry_session_ended', old.id::text);
  elsif old.revoked_at is null and new.revoked_at is not null then
    perform pg_notify('vantry_session_ended', new.id::text);
  end if;
  return null;
end
$$;
revoke all on function auth.announce_session_end() from public;

drop trigger if exists vantry_session_ended on auth.sessions;
create trigger vantry_session_ended after update of revoked_at or delete on auth.sessions
  for each row execute function auth.announce_session_end();
