-- Sessions, refresh tokens, sign-in codes and second-factor state. Only the login role reaches
-- these tables (for the auth endpoints); anon and authenticated get nothing here.

create table if not exists auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  aal text not null default 'aal1' check (aal in ('aal1', 'aal2')),
  amr jsonb not null default '[]',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  not_after timestamptz,
  revoked_at timestamptz
);
create index if not exists sessions_user_idx on auth.sessions (user_id);

-- Refresh tokens are stored as SHA-256 hashes. Each works once; using a spent one again ends its session.
create table if not exists auth.refresh_tokens (
  id bigserial primary key,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  token_hash text not null unique,
  spent_at timestamptz,
  created_at timestamptz not null default now()
);
create index if not exists refresh_tokens_session_idx on auth.refresh_tokens (session_id);

-- A sign-in mail: the link's token and the 6-digit code, both hashed, valid once, until expires_at.
create table if not exists auth.one_time_tokens (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  link_hash text not null unique,
  code_hash text not null,
  redirect_to text not null,
  failed_attempts int not null default 0,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  used_at timestamptz
);
create index if not exists one_time_tokens_user_idx on auth.one_time_tokens (user_id, created_at desc);

create table if not exists auth.mfa_challenges (
  id uuid primary key default gen_random_uuid(),
  factor_id uuid not null references auth.mfa_factors (id) on delete cascade,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null,
  verified_at timestamptz
);
create index if not exists mfa_challenges_factor_idx on auth.mfa_challenges (factor_id);

-- The last time step accepted for a factor (a code never works twice) and recent failures
-- (attempts are limited per factor, whatever the number of challenges).
create table if not exists auth.mfa_factor_state (
  factor_id uuid primary key references auth.mfa_factors (id) on delete cascade,
  last_step bigint not null default 0,
  failed_attempts int not null default 0,
  failed_since timestamptz
);

revoke all on all tables in schema auth from anon, authenticated;
grant usage on schema auth to authenticator;
grant select, insert, update, delete on auth.users, auth.mfa_factors, auth.sessions, auth.refresh_tokens,
  auth.one_time_tokens, auth.mfa_challenges, auth.mfa_factor_state to authenticator;
grant usage on all sequences in schema auth to authenticator;
