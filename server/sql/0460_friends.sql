-- Friends: invite links, the two rows of a friendship, the request store (private), and the procedures
-- the friends screen, its profile cards and the group member card call. A blocked pair is never told
-- anything: its searches and lookups come back empty and its requests quietly make nothing.

create table if not exists public.friend_invites (
  id uuid primary key default gen_random_uuid(),
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  owner_name text not null default 'Someone',
  created_at timestamptz not null default now()
);
create index if not exists friend_invites_owner_idx on public.friend_invites (owner_id);

create table if not exists public.friendships (
  user_id uuid not null references auth.users (id) on delete cascade,
  friend_id uuid not null references auth.users (id) on delete cascade,
  nickname text default '' check (nickname is null or char_length(nickname) <= 60),
  created_at timestamptz not null default now(),
  primary key (user_id, friend_id),
  check (user_id <> friend_id)
);
create index if not exists friendships_friend_idx on public.friendships (friend_id);

create table if not exists app_private.friend_requests (
  id uuid primary key default gen_random_uuid(),
  sender_id uuid not null references auth.users (id) on delete cascade,
  target_id uuid not null references auth.users (id) on delete cascade,
  status text not null default 'pending' check (status in ('pending', 'accepted', 'declined')),
  created_at timestamptz not null default now(),
  answered_at timestamptz,
  check (sender_id <> target_id)
);
-- One pending request per direction; answered ones stay as history.
create unique index if not exists friend_requests_pending_key on app_private.friend_requests (sender_id, target_id)
  where status = 'pending';
create index if not exists friend_requests_target_idx on app_private.friend_requests (target_id, created_at desc)
  where status = 'pending';
revoke all on app_private.friend_requests from public, anon, authenticated;

-- Row rules. Invites: the owner inserts (as themself) and reads their own; others reach an invite only
-- through get_friend_invite. Friendships: each side reads its own row and changes only its nickname.
select auth.owner_only('public.friend_invites', 'owner_id', array['select', 'insert']);
select auth.owner_only('public.friendships', 'user_id', array['select', 'update']);
revoke all on public.friend_invites, public.friendships from anon, authenticated;
grant select on public.friend_invites to authenticated;
grant insert (owner_id, owner_name) on public.friend_invites to authenticated;
grant select on public.friendships to authenticated;
grant update (nickname) on public.friendships to authenticated;

-- ---------------------------------------------------------------------------------------------------
-- Internal helpers (never executable by clients).

-- Whether viewer may see owner's public profile and public lists.
create or replace function app_private.friends_profile_is_public(p_owner uuid, p_viewer uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.profiles p
                  where p.id = p_owner and p.discoverable is true and p.username is not null)
     and not app_private.is_blocked_pair(p_owner, p_viewer)
$$;

-- Both directions of one pair take the same lock, so crossing requests and answers are serialised.
create or replace function app_private.friends_lock_pair(a uuid, b uuid) returns void
language sql security definer set search_path = '' as $$
  select pg_catalog.pg_advisory_xact_lock(
    pg_catalog.hashtextextended('friends:' || least(a, b)::text || ':' || greatest(a, b)::text, 0))
$$;

-- A request from p_sender to p_target: the new id, the id of the same pending request, or null (no
-- error) when they are friends already, the target has asked first, or the pair is blocked.
create or replace function app_private.friends_request(p_sender uuid, p_target uuid) returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  request_id uuid;
  sender_name text;
begin
  if p_target is null then
    raise exception 'Choose someone to send the request to' using errcode = '22023';
  end if;
  if p_target = p_sender then
    raise exception 'You can''t send a friend request to yourself' using errcode = '22023';
  end if;
  if not exists (select 1 from auth.users u where u.id = p_target) then
    raise exception 'That person could not be found' using errcode = 'P0002';
  end if;
  if app_private.is_blocked_pair(p_sender, p_target) then
    return null;
  end if;
  perform app_private.friends_lock_pair(p_sender, p_target);
  if exists (select 1 from public.friendships f where f.user_id = p_sender and f.friend_id = p_target) then
    return null;
  end if;
  if exists (select 1 from app_private.friend_requests r
              where r.sender_id = p_target and r.target_id = p_sender and r.status = 'pending') then
    return null;
  end if;
  select r.id into request_id from app_private.friend_requests r
   where r.sender_id = p_sender and r.target_id = p_target and r.status = 'pending';
  if found then
    return request_id;
  end if;
  insert into app_private.friend_requests (sender_id, target_id) values (p_sender, p_target)
    returning id into request_id;
  sender_name := coalesce(nullif(app_private.display_name(p_sender), ''), 'Someone');
  perform app_private.notify_user(p_target, 'friend_request', 'New friend request',
                                  sender_name || ' wants to be friends.', '/', 'friend_request:' || request_id,
                                  p_sender);
  return request_id;
end
$$;

-- The yes-or-no test of "/api/notify-friend-request": the caller sent the request ("requested") or
-- accepted it ("accepted").
create or replace function app_private.friend_request_notice_ok(p_request_id uuid, p_kind text) returns boolean
language sql stable security definer set search_path = '' as $$
  select auth.uid() is not null and auth.aal_ok() and exists (
    select 1 from app_private.friend_requests r
     where r.id = p_request_id
       and ((p_kind = 'requested' and r.sender_id = auth.uid())
         or (p_kind = 'accepted' and r.target_id = auth.uid() and r.status = 'accepted')))
$$;

-- A block ends the friendship and the pending requests, both ways.
create or replace function app_private.block_cleanup_friends(p_blocker uuid, p_target uuid) returns void
language plpgsql security definer set search_path = '' as $$
begin
  delete from public.friendships f
   where (f.user_id = p_blocker and f.friend_id = p_target) or (f.user_id = p_target and f.friend_id = p_blocker);
  delete from app_private.friend_requests r
   where r.status = 'pending'
     and ((r.sender_id = p_blocker and r.target_id = p_target) or (r.sender_id = p_target and r.target_id = p_blocker));
end
$$;

-- An invite carries its owner's name as it was when the link was made.
create or replace function app_private.friend_invites_set_owner_name() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  new.owner_name := coalesce((select nullif(btrim(p.name), '') from public.profiles p where p.id = new.owner_id),
                             'Someone');
  return new;
end
$$;
drop trigger if exists friend_invites_owner_name on public.friend_invites;
create trigger friend_invites_owner_name before insert on public.friend_invites
  for each row execute function app_private.friend_invites_set_owner_name();

-- ---------------------------------------------------------------------------------------------------
-- Procedures for signed-in users.

create or replace function public.send_friend_request(p_target uuid) returns uuid
language plpgsql security definer set search_path = '' as $$
begin
  return app_private.friends_request(app_private.require_user(), p_target);
end
$$;

create or replace function public.get_friend_invite(p_id uuid)
returns table (id uuid, owner_id uuid, owner_name text)
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select i.id, i.owner_id, i.owner_name from public.friend_invites i
     where i.id = p_id and not app_private.is_blocked_pair(i.owner_id, me);
end
$$;

create or replace function public.redeem_friend_invite(p_invite_id uuid) returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
  owner uuid;
begin
  select i.owner_id into owner from public.friend_invites i where i.id = p_invite_id;
  if not found then
    raise exception 'That invite link doesn''t exist' using errcode = 'P0002';
  end if;
  return app_private.friends_request(me, owner);
end
$$;

create or replace function public.respond_friend_request(p_request_id uuid, p_accept boolean) returns void
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
  sender uuid;
  my_name text;
begin
  if p_accept is null then
    raise exception 'Say whether to accept the request' using errcode = '22023';
  end if;
  select r.sender_id into sender from app_private.friend_requests r
   where r.id = p_request_id and r.target_id = me and r.status = 'pending';
  if not found then
    raise exception 'That request is no longer waiting for an answer' using errcode = 'P0002';
  end if;
  perform app_private.friends_lock_pair(me, sender);
  -- Answered meanwhile, or ended by a block while waiting for the lock.
  perform 1 from app_private.friend_requests r where r.id = p_request_id and r.status = 'pending' for update;
  if not found or app_private.is_blocked_pair(me, sender) then
    raise exception 'That request is no longer waiting for an answer' using errcode = 'P0002';
  end if;
  if not p_accept then
    update app_private.friend_requests set status = 'declined', answered_at = now() where id = p_request_id;
    return;
  end if;
  -- A request of the caller's own to the sender is settled by the same answer.
  update app_private.friend_requests set status = 'accepted', answered_at = now()
   where status = 'pending'
     and (id = p_request_id or (sender_id = me and target_id = sender));
  insert into public.friendships (user_id, friend_id) values (me, sender), (sender, me)
    on conflict (user_id, friend_id) do nothing;
  my_name := coalesce(nullif(app_private.display_name(me), ''), 'Someone');
  perform app_private.notify_user(sender, 'friend_accepted', 'Friend request accepted',
                                  my_name || ' accepted your friend request.', '/',
                                  'friend_accepted:' || p_request_id, me);
end
$$;

create or replace function public.remove_friend(p_friend_id uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  if not exists (select 1 from public.friendships f where f.user_id = me and f.friend_id = p_friend_id) then
    raise exception 'That person is not in your friends' using errcode = 'P0002';
  end if;
  perform app_private.friends_lock_pair(me, p_friend_id);
  delete from public.friendships f
   where (f.user_id = me and f.friend_id = p_friend_id) or (f.user_id = p_friend_id and f.friend_id = me);
  delete from app_private.friend_requests r
   where r.status = 'pending'
     and ((r.sender_id = me and r.target_id = p_friend_id) or (r.sender_id = p_friend_id and r.target_id = me));
end
$$;

create or replace function public.list_friends()
returns table (friend_id uuid, name text, nickname text, avatar_url text)
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select f.friend_id, app_private.display_name(f.friend_id), coalesce(f.nickname, ''),
           coalesce(p.avatar_url, '')
      from public.friendships f
      left join public.profiles p on p.id = f.friend_id
     where f.user_id = me and not app_private.is_blocked_pair(me, f.friend_id)
     order by lower(coalesce(nullif(f.nickname, ''), app_private.display_name(f.friend_id))), f.friend_id;
end
$$;

create or replace function public.incoming_friend_requests()
returns table (id uuid, name text, avatar_url text)
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select r.id, app_private.display_name(r.sender_id), coalesce(p.avatar_url, '')
      from app_private.friend_requests r
      left join public.profiles p on p.id = r.sender_id
     where r.target_id = me and r.status = 'pending' and not app_private.is_blocked_pair(me, r.sender_id)
     order by r.created_at desc, r.id;
end
$$;

create or replace function public.outgoing_friend_requests()
returns table (id uuid, name text)
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select r.id, app_private.display_name(r.target_id)
      from app_private.friend_requests r
     where r.sender_id = me and r.status = 'pending' and not app_private.is_blocked_pair(me, r.target_id)
     order by r.created_at desc, r.id;
end
$$;

-- Part of a user name, case-insensitive, taken literally (%, _ and \ match themselves).
create or replace function public.search_users_by_username(p_query text)
returns table (id uuid, name text, username text, avatar_url text)
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
  q text := btrim(coalesce(p_query, ''));
  pattern text;
begin
  -- No user name is longer than 20 characters.
  if char_length(q) < 2 or char_length(q) > 20 then
    return;
  end if;
  pattern := '%' || replace(replace(replace(q, '\', '\\'), '%', '\%'), '_', '\_') || '%';
  return query
    select p.id, app_private.display_name(p.id), p.username, coalesce(p.avatar_url, '')
      from public.profiles p
     where p.discoverable is true and p.username is not null
       and p.username ilike pattern escape '\'
       and p.id <> me and not app_private.is_blocked_pair(p.id, me)
     order by strpos(lower(p.username), lower(q)) <> 1, lower(p.username)
     limit 20;
end
$$;

-- What a person made public: name, user name, picture and join date always; the rest only under its flag.
create or replace function public.public_profile(p_user_id uuid)
returns table (name text, username text, avatar_url text, avatar_choice text, join_date date, tagline text,
               age text, pronouns text[], gender_identity text, profile_background_preset text,
               profile_background_url text)
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select app_private.display_name(p.id), p.username, coalesce(p.avatar_url, ''), p.avatar_choice, p.join_date,
           case when p.public_tagline then p.tagline end,
           case when p.public_age then p.age end,
           case when p.public_pronouns then coalesce(p.pronouns, '{}') end,
           case when p.public_gender_identity then p.gender_identity end,
           case when p.public_background then p.profile_background_preset end,
           case when p.public_background then p.profile_background_url end
      from public.profiles p
     where p.id = p_user_id and app_private.friends_profile_is_public(p.id, me);
end
$$;

-- The list kinds a person made public, in the order they were added, each once.
create or replace function public.public_list_names(p_owner uuid)
returns table (list_type text, list_key text, list_name text)
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select 'category'::text, e.key, e.key
      from (select distinct on (x.v ->> 'key') x.v ->> 'key' as key, x.n
              from public.profiles p,
                   jsonb_array_elements(case when jsonb_typeof(p.public_lists) = 'array' then p.public_lists
                                             else '[]'::jsonb end) with ordinality as x(v, n)
             where p.id = p_owner and app_private.friends_profile_is_public(p.id, me)
               and jsonb_typeof(x.v) = 'object' and x.v ->> 'type' = 'category'
               and coalesce(x.v ->> 'key', '') <> ''
             order by x.v ->> 'key', x.n) e
     order by e.n;
end
$$;

-- A friend's card: name, picture, join date and banner, only while the caller's friendship row exists.
create or replace function public.friend_profile(p_friend_id uuid)
returns table (name text, avatar_url text, avatar_choice text, join_date date, profile_background_preset text,
               profile_background_url text)
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select app_private.display_name(p.id), coalesce(p.avatar_url, ''), p.avatar_choice, p.join_date,
           p.profile_background_preset, p.profile_background_url
      from public.profiles p
     where p.id = p_friend_id
       and exists (select 1 from public.friendships f where f.user_id = me and f.friend_id = p_friend_id)
       and not app_private.is_blocked_pair(me, p_friend_id);
end
$$;

-- ---------------------------------------------------------------------------------------------------
-- Grants: the procedures to signed-in users only; the helpers to nobody but the one yes-or-no test.

revoke all on function
  app_private.require_user(), app_private.display_name(uuid), app_private.friends_profile_is_public(uuid, uuid),
  app_private.friends_lock_pair(uuid, uuid), app_private.friends_request(uuid, uuid),
  app_private.friend_request_notice_ok(uuid, text), app_private.block_cleanup_friends(uuid, uuid),
  app_private.friend_invites_set_owner_name()
  from public, anon, authenticated;
grant execute on function app_private.friend_request_notice_ok(uuid, text) to authenticated;

revoke all on function
  public.send_friend_request(uuid), public.get_friend_invite(uuid), public.redeem_friend_invite(uuid),
  public.respond_friend_request(uuid, boolean), public.remove_friend(uuid), public.list_friends(),
  public.incoming_friend_requests(), public.outgoing_friend_requests(), public.search_users_by_username(text),
  public.public_profile(uuid), public.public_list_names(uuid), public.friend_profile(uuid)
  from public, anon;
grant execute on function
  public.send_friend_request(uuid), public.get_friend_invite(uuid), public.redeem_friend_invite(uuid),
  public.respond_friend_request(uuid, boolean), public.remove_friend(uuid), public.list_friends(),
  public.incoming_friend_requests(), public.outgoing_friend_requests(), public.search_users_by_username(text),
  public.public_profile(uuid), public.public_list_names(uuid), public.friend_profile(uuid)
  to authenticated;
