-- A check of the caller's session that fails instead of answering false, for set-ups that send the
-- rest of the request in the same round trip: a failed statement stops everything after it.
create or replace function auth.require_open_session(sid uuid, uid uuid) returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
  if not exists (select 1 from auth.sessions s
                 where s.id = sid and s.user_id = uid and s.revoked_at is null
                   and (s.not_after is null or s.not_after > now())) then
    raise exception 'the session has ended' using errcode = 'VS401';
  end if;
  return true;
end
$$;
revoke all on function auth.require_open_session(uuid, uuid) from public;
grant execute on function auth.require_open_session(uuid, uuid) to authenticator;
