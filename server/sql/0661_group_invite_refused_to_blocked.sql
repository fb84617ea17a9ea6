-- An invite whose maker and the user have blocked one another is refused as one that cannot be used
-- (42501), not as one that does not exist: the user holds its link, and "check the code" sent them
-- round in circles. The invite's group stays unknown to them, as before.
create or replace function public.get_group_invite(p_id uuid)
returns table (id uuid, group_id uuid, group_name text)
language plpgsql stable security definer set search_path = '' as $$
declare
  uid uuid := app_private.require_user();
begin
  if exists (select 1 from public.group_invites i where i.id = p_id and app_private.is_blocked_pair(uid, i.created_by)) then
    raise exception 'This invite cannot be used' using errcode = '42501';
  end if;
  return query
    select i.id, i.group_id, i.group_name from public.group_invites i where i.id = p_id;
end
$$;

create or replace function public.join_group_by_invite(p_invite_id uuid, p_nickname text default '') returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := app_private.require_user();
  inv public.group_invites;
begin
  select * into inv from public.group_invites i where i.id = p_invite_id;
  if not found then
    raise exception 'That invite does not exist' using errcode = 'P0002';
  end if;
  if app_private.is_blocked_pair(uid, inv.created_by) then
    raise exception 'This invite cannot be used' using errcode = '42501';
  end if;
  if app_private.is_group_member(inv.group_id, uid) then
    return inv.group_id;
  end if;
  if exists (select 1 from public.group_members m
              where m.group_id = inv.group_id and app_private.is_blocked_pair(uid, m.user_id))
     or exists (select 1 from app_private.group_member_removals r
                 where r.group_id = inv.group_id and r.user_id = uid and r.removed_at >= inv.created_at) then
    raise exception 'This invite cannot be used' using errcode = '42501';
  end if;
  insert into public.group_members (group_id, user_id, nickname)
    values (inv.group_id, uid, left(btrim(coalesce(p_nickname, '')), 60))
    on conflict do nothing;
  return inv.group_id;
end
$$;
