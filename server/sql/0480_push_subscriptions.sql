-- Web push: each browser's subscription, and the queue of deliveries the server's push sender works
-- through. A new notification row queues one delivery per subscription its user has at that moment;
-- the sender claims deliveries with skip locked, so several server processes never send one twice.

create table if not exists public.push_subscriptions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  endpoint text not null unique
    constraint push_subscriptions_endpoint_https check (endpoint ~ '^https://[^\s]+$' and length(endpoint) <= 2048),
  p256dh text not null constraint push_subscriptions_p256dh_form check (p256dh ~ '^[A-Za-z0-9_-]{40,200}={0,2}$'),
  auth text not null constraint push_subscriptions_auth_form check (auth ~ '^[A-Za-z0-9_-]{16,64}={0,2}$'),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists push_subscriptions_user on public.push_subscriptions (user_id);

select auth.owner_only('public.push_subscriptions', 'user_id');
grant select, insert, update, delete on public.push_subscriptions to authenticated;
revoke all on public.push_subscriptions from anon;

-- A browser's endpoint belongs to whoever signed in there last: saving it moves it to the caller.
create or replace function app_private.push_subscription_take_endpoint() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  delete from public.push_subscriptions where endpoint = new.endpoint and user_id is distinct from new.user_id;
  return new;
end
$$;
revoke all on function app_private.push_subscription_take_endpoint() from public, anon, authenticated;
drop trigger if exists push_subscriptions_take_endpoint on public.push_subscriptions;
create trigger push_subscriptions_take_endpoint before insert on public.push_subscriptions
  for each row execute function app_private.push_subscription_take_endpoint();

create or replace function app_private.push_subscription_touch() returns trigger
language plpgsql set search_path = '' as $$
begin
  new.updated_at := now();
  return new;
end
$$;
revoke all on function app_private.push_subscription_touch() from public, anon, authenticated;
drop trigger if exists push_subscriptions_touch on public.push_subscriptions;
create trigger push_subscriptions_touch before update on public.push_subscriptions
  for each row execute function app_private.push_subscription_touch();

create table if not exists app_private.push_deliveries (
  notification_id uuid not null references public.notifications (id) on delete cascade,
  subscription_id uuid not null references public.push_subscriptions (id) on delete cascade,
  created_at timestamptz not null default now(),
  claimed_at timestamptz,
  attempts int not null default 0,
  last_error text,
  primary key (notification_id, subscription_id)
);
create index if not exists push_deliveries_subscription on app_private.push_deliveries (subscription_id);
create index if not exists push_deliveries_created on app_private.push_deliveries (created_at);

create or replace function app_private.queue_pushes() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  insert into app_private.push_deliveries (notification_id, subscription_id)
  select new.id, s.id from public.push_subscriptions s where s.user_id = new.user_id;
  return null;
end
$$;
revoke all on function app_private.queue_pushes() from public, anon, authenticated;
drop trigger if exists notifications_queue_pushes on public.notifications;
create trigger notifications_queue_pushes after insert on public.notifications
  for each row execute function app_private.queue_pushes();

-- Up to p_limit deliveries not claimed in the last five minutes, each with what the push carries.
-- Deliveries older than a day (the push's time to live) or tried five times are dropped first.
create or replace function app_private.claim_pushes(p_limit int)
returns table (notification_id uuid, subscription_id uuid, endpoint text, p256dh text, auth text,
               title text, body text, url text)
language plpgsql security definer set search_path = '' as $$
begin
  delete from app_private.push_deliveries d
   where d.created_at < now() - interval '1 day' or d.attempts >= 5;
  return query
  with picked as (
    select d.notification_id, d.subscription_id from app_private.push_deliveries d
     where d.claimed_at is null or d.claimed_at < now() - interval '5 minutes'
     order by d.created_at
     limit greatest(coalesce(p_limit, 0), 0)
     for update skip locked
  ), claimed as (
    update app_private.push_deliveries d set claimed_at = now(), attempts = d.attempts + 1
      from picked p
     where d.notification_id = p.notification_id and d.subscription_id = p.subscription_id
    returning d.notification_id, d.subscription_id
  )
  select c.notification_id, c.subscription_id, s.endpoint, s.p256dh, s.auth, n.title, n.body, n.url
    from claimed c
    join public.push_subscriptions s on s.id = c.subscription_id
    join public.notifications n on n.id = c.notification_id;
end
$$;

-- p_outcome: 'sent' ends the delivery; 'gone' (the push service answered 404 or 410) removes the
-- subscription with its deliveries; 'failed' keeps p_error, and the delivery is tried again once its
-- claim lapses (five minutes), so a push service that is down is not asked again every second.
create or replace function app_private.finish_push(p_notification uuid, p_subscription uuid, p_outcome text,
                                                   p_error text default null)
returns void language plpgsql security definer set search_path = '' as $$
begin
  if p_outcome = 'sent' then
    delete from app_private.push_deliveries
     where notification_id = p_notification and subscription_id = p_subscription;
  elsif p_outcome = 'gone' then
    delete from public.push_subscriptions where id = p_subscription;
  elsif p_outcome = 'failed' then
    update app_private.push_deliveries set last_error = left(p_error, 500)
     where notification_id = p_notification and subscription_id = p_subscription;
  else
    raise exception 'unknown push outcome %', p_outcome using errcode = '22023';
  end if;
end
$$;

revoke all on function app_private.claim_pushes(int) from public, anon, authenticated;
revoke all on function app_private.finish_push(uuid, uuid, text, text) from public, anon, authenticated;
grant execute on function app_private.claim_pushes(int) to vantry_worker;
grant execute on function app_private.finish_push(uuid, uuid, text, text) to vantry_worker;
