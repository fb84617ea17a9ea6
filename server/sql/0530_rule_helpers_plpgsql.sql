-- The yes-or-no tests that row rules call, the same rules as before, in PL/pgSQL: a SQL function with
-- its own search_path is planned again on every call, so a change-feed check of many readers paid a
-- planning per reader and per test. In PL/pgSQL the plan is kept per connection.

create or replace function app_private.is_blocked_pair(a uuid, b uuid)
returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
  return a is not null and b is not null and exists (
    select 1 from public.blocked_users
     where (blocker_id = a and blocked_id = b) or (blocker_id = b and blocked_id = a));
end
$$;

create or replace function app_private.covering_share(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid)
returns text
language plpgsql stable security definer set search_path = '' as $$
begin
  return (
    select s.permission from public.list_shares s
     where p_user is not null and s.owner_id = p_owner and s.shared_with_id = p_user
       and ((s.list_type = 'category' and s.list_key = p_category)
         or (s.list_type = 'trip' and s.list_key = p_trip::text)
         or (s.list_type = 'event' and s.list_key = p_event::text))
       and not app_private.is_blocked_pair(p_owner, p_user)
     order by s.permission = 'edit' desc
     limit 1);
end
$$;

-- One query for the whole rule, not one per test it calls: the change feed runs it once per reader.
-- The same as before: a covering share (covering_share's match) or a kind on the owner's public lists,
-- and never across a blocked pair (is_blocked_pair's rule).
create or replace function app_private.can_read_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid)
returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
  return p_user is not null and p_user <> p_owner
     and (exists (select 1 from public.list_shares s
                   where s.owner_id = p_owner and s.shared_with_id = p_user
                     and ((s.list_type = 'category' and s.list_key = p_category)
                       or (s.list_type = 'trip' and s.list_key = p_trip::text)
                       or (s.list_type = 'event' and s.list_key = p_event::text)))
          or (p_category is not null
              and exists (select 1 from public.profiles p
                           where p.id = p_owner and jsonb_typeof(p.public_lists) = 'array'
                             and p.public_lists @> jsonb_build_array(jsonb_build_object('type', 'category', 'key', p_category)))))
     and not exists (select 1 from public.blocked_users b
                      where (b.blocker_id = p_owner and b.blocked_id = p_user) or (b.blocker_id = p_user and b.blocked_id = p_owner));
end
$$;

create or replace function app_private.can_edit_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid)
returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
  return p_user is not null and p_user <> p_owner
     and app_private.covering_share(p_owner, p_category, p_trip, p_event, p_user) = 'edit';
end
$$;

create or replace function app_private.is_group_member(g uuid, u uuid) returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
  return exists (select 1 from public.group_members m where m.group_id = g and m.user_id = u);
end
$$;

create or replace function app_private.is_conversation_participant(cid uuid, u uuid)
returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
  return u is not null and exists (
    select 1 from app_private.conversations c
     where c.id = cid
       and case c.kind
             when 'group' then exists (select 1 from public.group_members m where m.group_id = c.group_id and m.user_id = u)
             when 'list' then c.list_owner = u
                              or exists (select 1 from public.list_shares s
                                          where s.owner_id = c.list_owner and s.list_type = c.list_type
                                            and s.list_key = c.list_key and s.shared_with_id = u)
             else u in (c.user_lo, c.user_hi)
                  and exists (select 1 from public.friendships f where f.user_id = c.user_lo and f.friend_id = c.user_hi)
                  and exists (select 1 from public.friendships f where f.user_id = c.user_hi and f.friend_id = c.user_lo)
                  and not app_private.is_blocked_pair(c.user_lo, c.user_hi)
           end);
end
$$;
