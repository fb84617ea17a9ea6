-- The planner's own tables: the profile and the six collections each user keeps.
-- Row ids of the collections are made by the client; the server fills created_at (collections load
-- ordered by created_at, then id) and, where the client leaves it out, user_id. List and map columns
-- have defaults but accept null (the client reads null as empty), so one row of a synchronised batch
-- that lacks a key cannot sink the whole batch.

create table if not exists public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  name text,
  age text,
  pronouns text[] default '{}',
  gender_identity text,
  family_nickname text,
  username text,
  discoverable boolean default false,
  public_age boolean default false,
  public_pronouns boolean default false,
  public_gender_identity boolean default false,
  public_tagline boolean default false,
  public_background boolean default false,
  badges_visible boolean default true,
  notification_prefs jsonb default '{}',
  auto_clear_completed boolean default false,
  avatar_url text,
  avatar_choice text,
  tagline text,
  theme_id text,
  profile_background_url text,
  profile_background_preset text,
  favorite_lists jsonb default '[]',
  public_lists jsonb default '[]',
  categories text[] default '{}',
  join_date date,
  timezone text,
  custom_theme jsonb,
  updated_at timestamptz not null default now(),
  created_at timestamptz not null default now(),
  constraint profiles_username_rule check (username is null or username ~ '^[a-zA-Z0-9_.]{3,20}$')
);
-- One user name per person, whatever the letter case.
create unique index if not exists profiles_username_key on public.profiles (lower(username));

create table if not exists public.tasks (
  id uuid primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null,
  category text,
  urgency text,
  frequency text,
  start_date date,
  due_time text,
  completed_dates text[] default '{}',
  tag text,
  workout_type text,
  exercise_type text,
  duration_min numeric,
  trip_id uuid,
  event_id uuid,
  target_count integer,
  progress jsonb default '{}',
  completed_by jsonb default '{}',
  created_at timestamptz not null default now()
);
create index if not exists tasks_user_idx on public.tasks (user_id, created_at, id);
create index if not exists tasks_trip_idx on public.tasks (trip_id) where trip_id is not null;
create index if not exists tasks_event_idx on public.tasks (event_id) where event_id is not null;

create table if not exists public.trips (
  id uuid primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null,
  start_date date,
  created_at timestamptz not null default now()
);
create index if not exists trips_user_idx on public.trips (user_id, created_at, id);

create table if not exists public.events (
  id uuid primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null,
  date date,
  created_at timestamptz not null default now()
);
create index if not exists events_user_idx on public.events (user_id, created_at, id);

create table if not exists public.books (
  id uuid primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  title text not null,
  author text default '',
  total_pages numeric default 0 check (total_pages >= 0),
  current_page numeric default 0 check (current_page >= 0),
  created_at timestamptz not null default now()
);
create index if not exists books_user_idx on public.books (user_id, created_at, id);

create table if not exists public.transactions (
  id uuid primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null,
  amount numeric(14, 2) not null default 0 check (amount >= 0),
  type text not null check (type in ('Income', 'Expense')),
  category text,
  date date,
  created_at timestamptz not null default now()
);
create index if not exists transactions_user_idx on public.transactions (user_id, created_at, id);

create table if not exists public.custom_themes (
  id uuid primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null check (name <> ''),
  bg_color text not null,
  bg_color2 text not null default '',
  accent text not null,
  background_image text not null default '',
  updated_at timestamptz not null default now(),
  created_at timestamptz not null default now()
);
create index if not exists custom_themes_user_idx on public.custom_themes (user_id, created_at, id);

-- Every account has its profile row from the moment it exists; the client only reads and updates it.
create or replace function public.make_profile_for_new_user() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  insert into public.profiles (id) values (new.id) on conflict (id) do nothing;
  return new;
end
$$;
revoke all on function public.make_profile_for_new_user() from public;

drop trigger if exists users_make_profile on auth.users;
create trigger users_make_profile after insert on auth.users
  for each row execute function public.make_profile_for_new_user();

-- Accounts made before this migration get theirs too.
insert into public.profiles (id) select id from auth.users on conflict (id) do nothing;
