-- A new message's notices are written in one statement instead of one function call per participant:
-- a message to a group of 200 wrote its notices one by one, each with its own lookups, and that was
-- most of the time its sender waited. Same notices as before: every other participant's, unless
-- either has blocked the other or the participant turned message notices off.

create or replace function app_private.conversation_member_ids(cid uuid)
returns table (user_id uuid)
language sql stable security definer set search_path = '' as $$
  select m.user_id
    from app_private.conversations c join public.group_members m on m.group_id = c.group_id
   where c.id = cid and c.kind = 'group'
  union
  select x.u
    from app_private.conversations c
    cross join lateral (select c.list_owner as u
                        union select s.shared_with_id from public.list_shares s
                               where s.owner_id = c.list_owner and s.list_type = c.list_type and s.list_key = c.list_key) x
   where c.id = cid and c.kind = 'list'
  union
  select x.u
    from app_private.conversations c cross join lateral (values (c.user_lo), (c.user_hi)) x (u)
   where c.id = cid and c.kind = 'friend'
$$;
revoke all on function app_private.conversation_member_ids(uuid) from public;

create or replace function app_private.messages_notify() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  sender_name text := coalesce(nullif(app_private.display_name(new.sender_id), ''), 'Someone');
  summary text := coalesce(case new.kind when 'attachment' then 'Sent a file' else left(new.body, 140) end, '');
begin
  insert into public.notifications (user_id, kind, title, body, url, dedupe_key)
  select p.user_id, 'message', sender_name, summary, '/', 'message:' || new.id::text
    from app_private.conversation_member_ids(new.conversation_id) p
    left join public.profiles pr on pr.id = p.user_id
   where p.user_id is not null and p.user_id <> new.sender_id
     and not exists (select 1 from public.blocked_users b
                      where (b.blocker_id = p.user_id and b.blocked_id = new.sender_id)
                         or (b.blocker_id = new.sender_id and b.blocked_id = p.user_id))
     and not coalesce(jsonb_typeof(pr.notification_prefs) = 'object' and pr.notification_prefs -> 'messages' = 'false'::jsonb,
                      false)
  on conflict (user_id, dedupe_key) do nothing;
  return null;
end
$$;
revoke all on function app_private.messages_notify() from public;
