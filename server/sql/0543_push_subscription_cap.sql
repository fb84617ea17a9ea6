-- Each subscription makes the server post once per notification, so a user keeps at most 10: a new one
-- beyond that pushes out the ones saved longest ago (a browser that saves its subscription again
-- counts as saved then).
create or replace function app_private.push_subscriptions_cap() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  -- One user's saves are counted one at a time, so two at once cannot both stay over the cap.
  perform pg_advisory_xact_lock(hashtextextended('push_subscriptions:' || new.user_id::text, 0));
  delete from public.push_subscriptions s
   where s.user_id = new.user_id
     and s.id not in (select k.id from public.push_subscriptions k where k.user_id = new.user_id
                       order by k.id = new.id desc, k.updated_at desc, k.created_at desc, k.id desc limit 10);
  return null;
end
$$;
revoke all on function app_private.push_subscriptions_cap() from public, anon, authenticated;
drop trigger if exists push_subscriptions_cap on public.push_subscriptions;
create trigger push_subscriptions_cap after insert on public.push_subscriptions
  for each row execute function app_private.push_subscriptions_cap();

-- Users who hold more already keep their 10 saved last.
delete from public.push_subscriptions s
 using (select k.id, row_number() over (partition by k.user_id order by k.updated_at desc, k.created_at desc, k.id desc) as n
          from public.push_subscriptions k) ranked
 where ranked.id = s.id and ranked.n > 10;
