-- What one person's actions can put in another's bell (and so in their push queue) is bounded per
-- clock hour: each notice from an actor to a user counts, up to the limit they arrive as before; the
-- first one past it becomes a single notice saying more came from that person this hour, and the
-- rest are not written (the events themselves are stored as usual). Notices without an actor (the
-- daily quote, the weekly recap) do not count. Every writer of another user's notice goes through
-- app_private.take_notices: notify_user (group events, ownership offers, friend requests) and the
-- message notices.

create table if not exists app_private.notice_settings (
  only_row boolean primary key default true check (only_row),
  per_hour integer not null check (per_hour >= 1)
);
insert into app_private.notice_settings (per_hour) values (30) on conflict do nothing;
revoke all on app_private.notice_settings from public, anon, authenticated;

create or replace function app_private.set_notices_per_hour(p_limit integer) returns void
language plpgsql security definer set search_path = '' as $$
begin
  insert into app_private.notice_settings (only_row, per_hour) values (true, p_limit)
    on conflict (only_row) do update set per_hour = excluded.per_hour;
end
$$;
revoke all on function app_private.set_notices_per_hour(integer) from public, anon, authenticated;
grant execute on function app_private.set_notices_per_hour(integer) to vantry_worker;

create table if not exists app_private.notice_counts (
  actor_id uuid not null,
  user_id uuid not null,
  hour timestamptz not null,
  sent integer not null,
  primary key (actor_id, user_id, hour)
);
revoke all on app_private.notice_counts from public, anon, authenticated;

-- Counts one notice from p_actor to each of p_users and says what each gets: 'one' (the notice as it
-- is), 'more' (the single notice that more came this hour) or no row (nothing).
create or replace function app_private.take_notices(p_actor uuid, p_users uuid[])
returns table (user_id uuid, standing text)
language plpgsql security definer set search_path = '' as $$
#variable_conflict use_column
declare
  lim integer := coalesce((select s.per_hour from app_private.notice_settings s), 30);
  this_hour timestamptz := date_trunc('hour', now());
begin
  if p_actor is null then
    return query select distinct u, 'one'::text from unnest(p_users) u where u is not null;
    return;
  end if;
  -- The actor's counts of earlier hours are done with.
  delete from app_private.notice_counts c where c.actor_id = p_actor and c.hour < this_hour;
  return query
    with counted as (
      insert into app_private.notice_counts as c (actor_id, user_id, hour, sent)
      select distinct p_actor, u, this_hour, 1 from unnest(p_users) u where u is not null
      on conflict (actor_id, user_id, hour) do update set sent = c.sent + 1
      returning c.user_id, c.sent)
    select x.user_id, case when x.sent <= lim then 'one' else 'more' end
      from counted x
     where x.sent <= lim + 1;
end
$$;
revoke all on function app_private.take_notices(uuid, uuid[]) from public, anon, authenticated;

create or replace function app_private.more_notice_title(p_actor uuid) returns text
language sql stable security definer set search_path = '' as $$
  select 'More from ' || coalesce(nullif(app_private.display_name(p_actor), ''), 'someone')
$$;
revoke all on function app_private.more_notice_title(uuid) from public, anon, authenticated;

create or replace function app_private.more_notice_body(p_actor uuid) returns text
language sql stable security definer set search_path = '' as $$
  select coalesce(nullif(app_private.display_name(p_actor), ''), 'Someone')
         || ' did more than fits in your notices this hour. Open Vantry to see it all.'
$$;
revoke all on function app_private.more_notice_body(uuid) from public, anon, authenticated;

create or replace function app_private.more_notice_key(p_actor uuid) returns text
language sql stable set search_path = '' as $$
  select 'more:' || p_actor::text || ':' || extract(epoch from date_trunc('hour', now()))::bigint::text
$$;
revoke all on function app_private.more_notice_key(uuid) from public, anon, authenticated;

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
  standing text;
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
  select t.standing into standing from app_private.take_notices(p_actor, array[p_user]) t;
  if standing is null then
    return null;
  elsif standing = 'more' then
    insert into public.notifications (user_id, kind, title, body, url, dedupe_key)
    values (p_user, p_kind, app_private.more_notice_title(p_actor), app_private.more_notice_body(p_actor), '/',
            app_private.more_notice_key(p_actor))
    on conflict (user_id, dedupe_key) do nothing
    returning id into made;
    return made;
  end if;
  insert into public.notifications (user_id, kind, title, body, url, dedupe_key)
  values (p_user, p_kind, coalesce(p_title, ''), coalesce(p_body, ''), coalesce(nullif(p_url, ''), '/'), p_dedupe)
  on conflict (user_id, dedupe_key) do nothing
  returning id into made;
  return made;
end
$$;
revoke all on function app_private.notify_user(uuid, text, text, text, text, text, uuid) from public;

create or replace function app_private.messages_notify() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  sender_name text := coalesce(nullif(app_private.display_name(new.sender_id), ''), 'Someone');
  summary text := coalesce(case new.kind when 'attachment' then 'Sent a file' else left(new.body, 140) end, '');
  readers uuid[];
begin
  select array_agg(p.user_id) into readers
    from app_private.conversation_member_ids(new.conversation_id) p
    left join public.profiles pr on pr.id = p.user_id
   where p.user_id is not null and p.user_id <> new.sender_id
     and not exists (select 1 from public.blocked_users b
                      where (b.blocker_id = p.user_id and b.blocked_id = new.sender_id)
                         or (b.blocker_id = new.sender_id and b.blocked_id = p.user_id))
     and not coalesce(jsonb_typeof(pr.notification_prefs) = 'object' and pr.notification_prefs -> 'messages' = 'false'::jsonb,
                      false);
  if readers is null then
    return null;
  end if;
  insert into public.notifications (user_id, kind, title, body, url, dedupe_key)
  select t.user_id, 'message',
         case when t.standing = 'one' then sender_name else app_private.more_notice_title(new.sender_id) end,
         case when t.standing = 'one' then summary else app_private.more_notice_body(new.sender_id) end,
         '/',
         case when t.standing = 'one' then 'message:' || new.id::text else app_private.more_notice_key(new.sender_id) end
    from app_private.take_notices(new.sender_id, readers) t
  on conflict (user_id, dedupe_key) do nothing;
  return null;
end
$$;
revoke all on function app_private.messages_notify() from public;
