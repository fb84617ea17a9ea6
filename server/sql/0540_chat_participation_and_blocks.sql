-- Messages are edited and deleted only by a sender who still takes part in the conversation: a write
-- that names no rows meets only these rules, not the read rule, so each carries participation itself.
-- A blocked pair never sees each other's messages or names in a conversation they both still share
-- (a third person's list): the read rule, which the change feed also judges by, leaves them out.

drop policy if exists messages_select_participant on public.messages;
create policy messages_select_participant on public.messages for select to authenticated
  using (app_private.is_conversation_participant(conversation_id, (select auth.uid()))
         and not app_private.is_blocked_pair(sender_id, (select auth.uid())));

drop policy if exists messages_update_sender on public.messages;
create policy messages_update_sender on public.messages for update to authenticated
  using (sender_id = (select auth.uid()) and kind = 'text'
         and app_private.is_conversation_participant(conversation_id, (select auth.uid())))
  with check (sender_id = (select auth.uid()) and kind = 'text'
              and app_private.is_conversation_participant(conversation_id, (select auth.uid())));

drop policy if exists messages_delete_sender on public.messages;
create policy messages_delete_sender on public.messages for delete to authenticated
  using (sender_id = (select auth.uid())
         and app_private.is_conversation_participant(conversation_id, (select auth.uid())));

create or replace function public.conversation_participant_names(cid uuid)
returns table (user_id uuid, name text, avatar_url text, avatar_choice text)
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  if not app_private.is_conversation_participant(cid, me) then
    raise exception 'Only participants can see who is in this chat' using errcode = '42501';
  end if;
  return query
    select p.user_id, p.name, pr.avatar_url, pr.avatar_choice
      from app_private.conversation_people(cid) p
      left join public.profiles pr on pr.id = p.user_id
     where not app_private.is_blocked_pair(p.user_id, me)
     order by p.user_id;
end
$$;
revoke all on function public.conversation_participant_names(uuid) from public, anon;
grant execute on function public.conversation_participant_names(uuid) to authenticated;
