-- What the social features stand on: a private schema for internal functions, the block relation,
-- notification rows and their one writer, the mail outbox, and the role the server's background work
-- runs as. Features that share lists, groups, friendships or chats plug their clean-up after a block
-- into the per-feature functions below, each replaced only by its own feature's migration.

create schema if not exists app_private;
revoke all on schema app_private from public;
-- Row rules call the yes-or-no tests in here as the requesting role; only those are granted one by one.
grant usage on schema app_private to anon, authenticated;

-- Background work (mail, pushes, the schedule) reads every user's rows; it runs as this role, which has no
-- table rights of its own, only EXECUTE on the definer functions that do that work.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'vantry_worker') then
    begin
      create role vantry_worker nologin noinherit;
    exception when duplicate_object or unique_violation then null;
    end;
  end if;
  if not exists (select 1 from pg_auth_members m join pg_roles r on r.oid = m.roleid
                  join pg_roles u on u.oid = m.member
                  where u.rolname = 'authenticator' and r.rolname = 'vantry_worker') then
    begin
      grant vantry_worker to authenticator;
    exception when unique_violation then null;
    end;
  end if;
end
$$;
grant usage on schema app_private to vantry_worker;

-- Blocks ---------------------------------------------------------------------------------------------

create table if not exists public.blocked_users (
  blocker_id uuid not null references auth.users (id) on delete cascade,
  blocked_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  primary key (blocker_id, blocked_id),
  constraint blocked_users_not_self check (blocker_id <> blocked_id)
);
-- "Is either side blocked" looks the pair up both ways.
create index if not exists blocked_users_blocked_idx on public.blocked_users (blocked_id, blocker_id);

-- Rows are made only by block_user; a blocker reads and lifts their own; nobody sees rows naming them.
select auth.owner_only('public.blocked_users', 'blocker_id', array['select', 'delete']);
revoke all on public.blocked_users from public, anon, authenticated;
grant select, delete on public.blocked_users to authenticated;

create or replace function app_private.is_blocked_pair(a uuid, b uuid)
returns boolean
language sql stable security definer set search_path = '' as $$
  select a is not null and b is not null and exists (
    select 1 from public.blocked_users
     where (blocker_id = a and blocked_id = b) or (blocker_id = b and blocked_id = a))
$$;
revoke all on function app_private.is_blocked_pair(uuid, uuid) from public;
grant execute on function app_private.is_blocked_pair(uuid, uuid) to anon, authenticated, vantry_worker;

-- Each feature that links two people replaces its own function with its clean-up; until then they do
-- nothing.
create or replace function app_private.block_cleanup_friends(p_blocker uuid, p_target uuid)
returns void language plpgsql security definer set search_path = '' as $$ begin end $$;
create or replace function app_private.block_cleanup_lists(p_blocker uuid, p_target uuid)
returns void language plpgsql security definer set search_path = '' as $$ begin end $$;
create or replace function app_private.block_cleanup_groups(p_blocker uuid, p_target uuid)
returns void language plpgsql security definer set search_path = '' as $$ begin end $$;
create or replace function app_private.block_cleanup_chat(p_blocker uuid, p_target uuid)
returns void language plpgsql security definer set search_path = '' as $$ begin end $$;

create or replace function app_private.after_block(p_blocker uuid, p_target uuid)
returns void language plpgsql security definer set search_path = '' as $$
begin
  perform app_private.block_cleanup_friends(p_blocker, p_target);
  perform app_private.block_cleanup_lists(p_blocker, p_target);
  perform app_private.block_cleanup_groups(p_blocker, p_target);
  perform app_private.block_cleanup_chat(p_blocker, p_target);
end
$$;
revoke all on function app_private.block_cleanup_friends(uuid, uuid), app_private.block_cleanup_lists(uuid, uuid),
  app_private.block_cleanup_groups(uuid, uuid), app_private.block_cleanup_chat(uuid, uuid),
  app_private.after_block(uuid, uuid) from public;

-- The signed-in caller of a procedure, or a refusal: no user, or a user with a second factor who has
-- not yet passed it.
create or replace function app_private.require_user() returns uuid
language plpgsql stable security definer set search_path = '' as $$
declare
  uid uuid := auth.uid();
begin
  if uid is null then
    raise exception 'Sign in first' using errcode = '42501';
  end if;
  if not auth.aal_ok() then
    raise exception 'This account needs its second sign-in step first' using errcode = '42501';
  end if;
  return uid;
end
$$;

-- How a person is named to others: the profile name when not blank, else the user name, else "".
create or replace function app_private.display_name(u uuid) returns text
language sql stable security definer set search_path = '' as $$
  select coalesce((select coalesce(nullif(btrim(p.name), ''), p.username) from public.profiles p where p.id = u), '')
$$;
revoke all on function app_private.require_user(), app_private.display_name(uuid) from public;

create or replace function public.block_user(p_target uuid)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  if p_target is null then
    raise exception 'No one to block' using errcode = '22004';
  end if;
  if p_target = me then
    raise exception 'You cannot block yourself' using errcode = '22023';
  end if;
  if not exists (select 1 from auth.users where id = p_target) then
    raise exception 'No such user' using errcode = 'P0002';
  end if;
  insert into public.blocked_users (blocker_id, blocked_id) values (me, p_target) on conflict do nothing;
  -- A block made before still clears what was made since (unblocking restores nothing, blocking again
  -- ends what the two built in between).
  perform app_private.after_block(me, p_target);
end
$$;
revoke all on function public.block_user(uuid) from public, anon;
grant execute on function public.block_user(uuid) to authenticated;

create or replace function public.blocked_user_names()
returns table (user_id uuid, name text)
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select b.blocked_id, app_private.display_name(b.blocked_id)
      from public.blocked_users b
     where b.blocker_id = me
     order by b.created_at, b.blocked_id;
end
$$;
revoke all on function public.blocked_user_names() from public, anon;
grant execute on function public.blocked_user_names() to authenticated;

-- Notifications ----------------------------------------------------------------------------------------

create table if not exists public.notifications (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  kind text not null,
  title text not null,
  body text not null default '',
  url text not null default '/',
  read boolean not null default false,
  dedupe_key text,
  created_at timestamptz not null default now(),
  constraint notifications_dedupe unique (user_id, dedupe_key)
);
create index if not exists notifications_recent_idx on public.notifications (user_id, created_at desc);

-- Rows come only from notify_user; a user reads theirs and may only mark them read.
select auth.owner_only('public.notifications', 'user_id', array['select', 'update']);
revoke all on public.notifications from public, anon, authenticated;
grant select on public.notifications to authenticated;
grant update (read) on public.notifications to authenticated;
select realtime.enable('public.notifications'::regclass);

-- The one writer of notification rows, called inside the event's own transaction. Null when no row was
-- made: the user turned the kind off, the two people are a blocked pair, or this event was told before.
create or replace function app_private.notify_user(p_user uuid, p_kind text, p_title text, p_body text,
                                                   p_url text, p_dedupe text, p_actor uuid default null)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  pref_key text := case p_kind
                     when 'group_event' then 'group_events'
                     when 'message' then 'messages'
                     when 'daily_quote' then 'daily_quote'
                     when 'weekly_recap' then 'weekly_recap'
                   end;
  prefs jsonb;
  made uuid;
begin
  if p_user is null or p_kind is null then
    return null;
  end if;
  if app_private.is_blocked_pair(p_user, p_actor) then
    return null;
  end if;
  if pref_key is not null then
    select notification_prefs into prefs from public.profiles where id = p_user;
    if jsonb_typeof(prefs) = 'object' and prefs -> pref_key = 'false'::jsonb then
      return null;
    end if;
  end if;
  insert into public.notifications (user_id, kind, title, body, url, dedupe_key)
  values (p_user, p_kind, coalesce(p_title, ''), coalesce(p_body, ''), coalesce(nullif(p_url, ''), '/'), p_dedupe)
  on conflict (user_id, dedupe_key) do nothing
  returning id into made;
  return made;
end
$$;
revoke all on function app_private.notify_user(uuid, text, text, text, text, text, uuid) from public;

-- Mail outbox --------------------------------------------------------------------------------------------

create table if not exists app_private.mail_outbox (
  id bigserial primary key,
  to_address text not null,
  subject text not null,
  body text not null,
  created_at timestamptz not null default now(),
  claimed_at timestamptz,
  sent_at timestamptz,
  attempts int not null default 0,
  last_error text
);
create index if not exists mail_outbox_waiting_idx on app_private.mail_outbox (id) where sent_at is null;
revoke all on app_private.mail_outbox from public, anon, authenticated;

-- Queues one mail to exactly one plain address; the subject never carries a line break into the headers.
create or replace function app_private.queue_mail(p_to text, p_subject text, p_body text)
returns bigint
language plpgsql security definer set search_path = '' as $$
declare
  made bigint;
begin
  if p_to is null or p_to !~ '^[A-Za-z0-9.!#$%&''*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$'
     or length(p_to) > 254 then
    raise exception 'Not one mail address' using errcode = '22023';
  end if;
  insert into app_private.mail_outbox (to_address, subject, body)
  values (p_to, translate(coalesce(p_subject, ''), E'\r\n', ''), coalesce(p_body, ''))
  returning id into made;
  return made;
end
$$;
revoke all on function app_private.queue_mail(text, text, text) from public;

-- Claims mail for one drain; skip locked so several servers never send the same row. A claim older than
-- five minutes is taken to have died with its server and may be claimed again.
create or replace function app_private.claim_mail(p_limit int)
returns setof app_private.mail_outbox
language plpgsql security definer set search_path = '' as $$
begin
  return query
    update app_private.mail_outbox m
       set claimed_at = now(), attempts = m.attempts + 1
     where m.id in (select o.id from app_private.mail_outbox o
                     where o.sent_at is null and o.attempts < 5
                       and (o.claimed_at is null or o.claimed_at < now() - interval '5 minutes')
                     order by o.id
                     limit greatest(coalesce(p_limit, 10), 0)
                     for update skip locked)
    returning m.*;
end
$$;

create or replace function app_private.finish_mail(p_id bigint, p_error text)
returns void
language plpgsql security definer set search_path = '' as $$
begin
  if p_error is null then
    update app_private.mail_outbox set sent_at = now(), last_error = null where id = p_id;
  else
    update app_private.mail_outbox set claimed_at = null, last_error = left(p_error, 2000) where id = p_id;
  end if;
end
$$;
revoke all on function app_private.claim_mail(int), app_private.finish_mail(bigint, text) from public;
grant execute on function app_private.claim_mail(int), app_private.finish_mail(bigint, text) to vantry_worker;
