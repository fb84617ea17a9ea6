-- A user's standing for callers that check it outside a request transaction (the auth endpoints,
-- /api, change feeds): raises VS401 when the session has ended, else answers whether the token's
-- assurance level is enough (the rule of auth.aal_ok(), for the given user and level).
create or replace function auth.session_standing(sid uuid, uid uuid, token_aal text) returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
  perform auth.require_open_session(sid, uid);
  return coalesce(token_aal, 'aal1') = 'aal2'
      or not exists (select 1 from auth.mfa_factors f where f.user_id = uid and f.status = 'verified');
end
$$;
revoke all on function auth.session_standing(uuid, uuid, text) from public;
grant execute on function auth.session_standing(uuid, uuid, text) to authenticator;
