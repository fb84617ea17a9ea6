-- Roles and the auth schema that every later migration and row rule builds on.
-- The server logs in as "authenticator", which can do nothing itself and may only switch to
-- "anon" or "authenticated" for the length of one request's transaction.

-- Roles belong to the whole cluster, so databases migrating at the same time may race to make them:
-- whoever loses finds the role made and goes on.
do $$
declare
  wanted text[];
begin
  foreach wanted slice 1 in array array[['anon', 'nologin'], ['authenticated', 'nologin'], ['authenticator', 'login']] loop
    if not exists (select 1 from pg_roles where rolname = wanted[1]) then
      begin
        execute format('create role %I %s noinherit', wanted[1], wanted[2]);
      exception when duplicate_object or unique_violation then null;
      end;
    end if;
  end loop;
  if not exists (select 1 from pg_auth_members m join pg_roles r on r.oid = m.roleid
                  join pg_roles u on u.oid = m.member
                  where u.rolname = 'authenticator' and r.rolname = 'anon')
     or not exists (select 1 from pg_auth_members m join pg_roles r on r.oid = m.roleid
                     join pg_roles u on u.oid = m.member
                     where u.rolname = 'authenticator' and r.rolname = 'authenticated') then
    begin
      grant anon, authenticated to authenticator;
    exception when unique_violation then null;
    end;
  end if;
end
$$;

create schema if not exists auth;
grant usage on schema auth to anon, authenticated;
grant usage on schema public to anon, authenticated;

-- Claims of the current request, set by the server with set_config('request.jwt.claims', ..., true).
create or replace function auth.jwt() returns jsonb
language sql stable as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

create or replace function auth.uid() returns uuid
language sql stable as $$
  select nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

create or replace function auth.role() returns text
language sql stable as $$
  select coalesce(auth.jwt() ->> 'role', 'anon')
$$;

create table if not exists auth.users (
  id uuid primary key default gen_random_uuid(),
  email text not null,
  email_confirmed_at timestamptz,
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb not null default '{"provider":"email","providers":["email"]}',
  raw_user_meta_data jsonb not null default '{}',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index if not exists users_email_key on auth.users (lower(email));

create table if not exists auth.mfa_factors (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  friendly_name text,
  factor_type text not null default 'totp' check (factor_type in ('totp')),
  status text not null default 'unverified' check (status in ('unverified', 'verified')),
  secret text not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists mfa_factors_user_idx on auth.mfa_factors (user_id);

-- A user with a verified factor is served only with an aal2 token. Every row rule, procedure and
-- storage rule calls this, so the database itself refuses an aal1 token of such a user.
create or replace function auth.aal_ok() returns boolean
language sql stable security definer set search_path = auth, pg_temp as $$
  select coalesce(auth.jwt() ->> 'aal', 'aal1') = 'aal2'
      or not exists (select 1 from auth.mfa_factors f
                      where f.user_id = auth.uid() and f.status = 'verified')
$$;
grant execute on function auth.jwt(), auth.uid(), auth.role(), auth.aal_ok() to anon, authenticated;
