-- The participation rule looks the conversation up first and then runs only its own kind's test: as
-- one statement holding every kind's test it set all of them up on each call, and the change feed
-- calls it once per reader of every message. Same answers as before.

create or replace function app_private.is_conversation_participant(cid uuid, u uuid)
returns boolean
language plpgsql stable security definer set search_path = '' as $$
declare
  c app_private.conversations;
begin
  if u is null then
    return false;
  end if;
  select * into c from app_private.conversations where id = cid;
  if not found then
    return false;
  end if;
  if c.kind = 'group' then
    return exists (select 1 from public.group_members m where m.group_id = c.group_id and m.user_id = u);
  elsif c.kind = 'list' then
    return coalesce(c.list_owner = u, false)
        or exists (select 1 from public.list_shares s
                    where s.owner_id = c.list_owner and s.list_type = c.list_type
                      and s.list_key = c.list_key and s.shared_with_id = u);
  end if;
  return coalesce(u in (c.user_lo, c.user_hi), false)
     and exists (select 1 from public.friendships f where f.user_id = c.user_lo and f.friend_id = c.user_hi)
     and exists (select 1 from public.friendships f where f.user_id = c.user_hi and f.friend_id = c.user_lo)
     and not app_private.is_blocked_pair(c.user_lo, c.user_hi);
end
$$;
