-- Conversations and their messages. A conversation belongs to a group, a shared list or two friends;
-- who takes part is decided by one rule, is_conversation_participant, read live from the memberships,
-- shares and friendships, so whoever leaves loses the thread (its history too) at once, and a blocked
-- pair's friend chat closes. Clients never see the conversation store: they get ids from the
-- get-or-create procedures and read and write messages under the same rule.

create table if not exists app_private.conversations (
  id uuid primary key default gen_random_uuid(),
  kind text not null check (kind in ('group', 'list', 'friend')),
  group_id uuid references public.groups (id) on delete cascade,
  list_owner uuid references auth.users (id) on delete cascade,
  list_type text,
  list_key text,
  list_name text,
  user_lo uuid references auth.users (id) on delete cascade,
  user_hi uuid references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  constraint conversations_kind_columns check (
    case kind
      when 'group' then group_id is not null and list_owner is null and list_type is null and list_key is null
                        and list_name is null and user_lo is null and user_hi is null
      when 'list' then group_id is null and list_owner is not null and list_type is not null and list_key is not null
                       and user_lo is null and user_hi is null
      else group_id is null and list_owner is null and list_type is null and list_key is null and list_name is null
           and user_lo is not null and user_hi is not null and user_lo < user_hi
    end),
  constraint conversations_one_per_group unique (group_id),
  constraint conversations_one_per_list unique (list_owner, list_type, list_key),
  constraint conversations_one_per_pair unique (user_lo, user_hi)
);
revoke all on app_private.conversations from public, anon, authenticated;

create or replace function app_private.is_conversation_participant(cid uuid, u uuid)
returns boolean
language sql stable security definer set search_path = '' as $$
  select u is not null and exists (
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
           end)
$$;
revoke all on function app_private.is_conversation_participant(uuid, uuid) from public;
grant execute on function app_private.is_conversation_participant(uuid, uuid) to authenticated, vantry_worker;

-- Each procedure inserts on conflict nothing and then reads, so callers racing for the first message
-- get the same conversation.
create or replace function public.get_or_create_group_conversation(gid uuid) returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
  made uuid;
begin
  if gid is null or not exists (select 1 from public.group_members m where m.group_id = gid and m.user_id = me) then
    raise exception 'Only members can open this group''s chat' using errcode = '42501';
  end if;
  insert into app_private.conversations (kind, group_id) values ('group', gid) on conflict do nothing;
  select c.id into made from app_private.conversations c where c.group_id = gid;
  return made;
end
$$;

create or replace function public.get_or_create_list_conversation(p_owner uuid, p_type text, p_key text, p_name text)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
  made uuid;
begin
  if p_owner is null or p_type is null or p_key is null
     or not (p_owner = me or exists (select 1 from public.list_shares s
                                       where s.owner_id = p_owner and s.list_type = p_type and s.list_key = p_key
                                         and s.shared_with_id = me)) then
    raise exception 'Only the list''s owner and the people it is shared with can open its chat' using errcode = '42501';
  end if;
  insert into app_private.conversations (kind, list_owner, list_type, list_key, list_name)
  values ('list', p_owner, p_type, p_key, left(coalesce(p_name, ''), 100))
  on conflict do nothing;
  select c.id into made from app_private.conversations c
   where c.list_owner = p_owner and c.list_type = p_type and c.list_key = p_key;
  return made;
end
$$;

create or replace function public.get_or_create_friend_conversation(p_other uuid) returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
  lo uuid := least(me, p_other);
  hi uuid := greatest(me, p_other);
  made uuid;
begin
  if p_other is null or p_other = me
     or not exists (select 1 from public.friendships f where f.user_id = me and f.friend_id = p_other)
     or not exists (select 1 from public.friendships f where f.user_id = p_other and f.friend_id = me)
     or app_private.is_blocked_pair(me, p_other) then
    raise exception 'Only friends can chat' using errcode = '42501';
  end if;
  insert into app_private.conversations (kind, user_lo, user_hi) values ('friend', lo, hi) on conflict do nothing;
  select c.id into made from app_private.conversations c where c.user_lo = lo and c.user_hi = hi;
  return made;
end
$$;

-- Messages ---------------------------------------------------------------------------------------------

create table if not exists public.messages (
  id uuid primary key default gen_random_uuid(),
  conversation_id uuid not null references app_private.conversations (id) on delete cascade,
  sender_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  body text not null check (char_length(body) between 1 and 4000),
  kind text not null default 'text' check (kind in ('text', 'list_invite', 'attachment', 'sticker')),
  list_invite_id uuid references public.list_share_invites (id) on delete set null,
  attachment_url text,
  sticker_id text,
  created_at timestamptz not null default now(),
  edited_at timestamptz,
  -- A file is linked only from our own storage, under the conversation's and the sender's folders.
  constraint messages_attachment check (
    (kind = 'attachment') = (attachment_url is not null)
    and (attachment_url is null
         or attachment_url ~ ('^https?://[^/?#[:space:]]+/storage/v1/object/public/chat-attachments/'
                              || conversation_id::text || '/' || sender_id::text || '/[A-Za-z0-9._-]+$'))),
  constraint messages_sticker check (
    (kind = 'sticker') = (sticker_id is not null)
    and (sticker_id is null or (sticker_id = body and sticker_id in (
      U&'\+01F525', U&'\2764\FE0F', U&'\+01F44D', U&'\+01F389', U&'\+01F602',
      U&'\+01F64C', U&'\2728', U&'\+01F4AF', U&'\+01F440', U&'\+01F942')))),
  -- The invite may later go (its owner's account with it); the message then stays without it.
  constraint messages_list_invite check (list_invite_id is null or kind = 'list_invite')
);
create index if not exists messages_thread_idx on public.messages (conversation_id, created_at);

alter table public.messages enable row level security;
drop policy if exists messages_assurance on public.messages;
create policy messages_assurance on public.messages as restrictive for all to public
  using ((select auth.aal_ok())) with check ((select auth.aal_ok()));
drop policy if exists messages_select_participant on public.messages;
create policy messages_select_participant on public.messages for select to authenticated
  using (app_private.is_conversation_participant(conversation_id, (select auth.uid())));
-- A list invite sent into a chat must be the sender's own invite.
drop policy if exists messages_insert_participant on public.messages;
create policy messages_insert_participant on public.messages for insert to authenticated
  with check (sender_id = (select auth.uid())
              and app_private.is_conversation_participant(conversation_id, (select auth.uid()))
              and (kind <> 'list_invite'
                   or exists (select 1 from public.list_share_invites i
                               where i.id = list_invite_id and i.owner_id = (select auth.uid()))));
drop policy if exists messages_update_sender on public.messages;
create policy messages_update_sender on public.messages for update to authenticated
  using (sender_id = (select auth.uid()) and kind = 'text')
  with check (sender_id = (select auth.uid()) and kind = 'text');
drop policy if exists messages_delete_sender on public.messages;
create policy messages_delete_sender on public.messages for delete to authenticated
  using (sender_id = (select auth.uid()));
revoke all on public.messages from public, anon, authenticated;
grant select, delete on public.messages to authenticated;
grant insert (conversation_id, sender_id, body, kind, list_invite_id, attachment_url, sticker_id)
  on public.messages to authenticated;
grant update (body, edited_at) on public.messages to authenticated;

-- The server's clock stamps edits and sends; a client cannot date a message.
create or replace function app_private.messages_stamp() returns trigger
language plpgsql set search_path = '' as $$
begin
  if tg_op = 'INSERT' then
    new.created_at := now();
    new.edited_at := null;
  else
    new.edited_at := now();
  end if;
  return new;
end
$$;
revoke all on function app_private.messages_stamp() from public;
drop trigger if exists messages_stamp on public.messages;
create trigger messages_stamp before insert or update on public.messages
  for each row execute function app_private.messages_stamp();

select realtime.enable('public.messages'::regclass);

-- A participant's name in this conversation: in a group the nickname when set, else the profile's.
create or replace function app_private.conversation_people(cid uuid)
returns table (user_id uuid, name text)
language sql stable security definer set search_path = '' as $$
  select m.user_id, coalesce(nullif(btrim(m.nickname), ''), app_private.display_name(m.user_id))
    from app_private.conversations c join public.group_members m on m.group_id = c.group_id
   where c.id = cid and c.kind = 'group'
  union
  select x.u, app_private.display_name(x.u)
    from app_private.conversations c
    cross join lateral (select c.list_owner as u
                        union select s.shared_with_id from public.list_shares s
                               where s.owner_id = c.list_owner and s.list_type = c.list_type and s.list_key = c.list_key) x
   where c.id = cid and c.kind = 'list'
  union
  select x.u, app_private.display_name(x.u)
    from app_private.conversations c cross join lateral (values (c.user_lo), (c.user_hi)) x (u)
   where c.id = cid and c.kind = 'friend'
$$;
revoke all on function app_private.conversation_people(uuid) from public;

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
     order by p.user_id;
end
$$;

revoke all on function public.get_or_create_group_conversation(uuid),
  public.get_or_create_list_conversation(uuid, text, text, text), public.get_or_create_friend_conversation(uuid),
  public.conversation_participant_names(uuid) from public, anon;
grant execute on function public.get_or_create_group_conversation(uuid),
  public.get_or_create_list_conversation(uuid, text, text, text), public.get_or_create_friend_conversation(uuid),
  public.conversation_participant_names(uuid) to authenticated;

-- Each other participant hears of a new message, in the sending transaction.
create or replace function app_private.messages_notify() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  sender_name text := coalesce(nullif(app_private.display_name(new.sender_id), ''), 'Someone');
  summary text := case new.kind when 'attachment' then 'Sent a file' else left(new.body, 140) end;
  person record;
begin
  for person in select p.user_id from app_private.conversation_people(new.conversation_id) p
                 where p.user_id <> new.sender_id loop
    perform app_private.notify_user(person.user_id, 'message', sender_name, summary, '/', 'message:' || new.id::text,
                                    new.sender_id);
  end loop;
  return null;
end
$$;
revoke all on function app_private.messages_notify() from public;
drop trigger if exists messages_notify on public.messages;
create trigger messages_notify after insert on public.messages
  for each row execute function app_private.messages_notify();

-- For the new-message notice route: is this the caller's own message?
create or replace function app_private.is_message_sender(p_message uuid, p_user uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.messages m where m.id = p_message and m.sender_id = p_user)
$$;
revoke all on function app_private.is_message_sender(uuid, uuid) from public;
grant execute on function app_private.is_message_sender(uuid, uuid) to authenticated;

-- Attachments ------------------------------------------------------------------------------------------

-- "<conversation id>/<sender id>/<file>": the caller's own folder in a conversation they are part of.
create or replace function app_private.may_attach(p_name text, u uuid) returns boolean
language plpgsql stable security definer set search_path = '' as $$
declare
  parts text[] := string_to_array(p_name, '/');
begin
  if u is null or cardinality(parts) <> 3 or parts[3] !~ '^[A-Za-z0-9._-]{1,255}$'
     or parts[1] !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
     or parts[2] <> u::text then
    return false;
  end if;
  return app_private.is_conversation_participant(parts[1]::uuid, u);
end
$$;
revoke all on function app_private.may_attach(text, uuid) from public;
grant execute on function app_private.may_attach(text, uuid) to authenticated;

update storage.buckets
   set public = true, file_size_limit = 10485760,
       allowed_mime_types = array['image/png', 'image/jpeg', 'image/gif', 'image/webp', 'application/pdf', 'text/plain']
 where id = 'chat-attachments';
drop policy if exists chat_attachments_insert on storage.objects;
create policy chat_attachments_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'chat-attachments' and (select auth.aal_ok())
              and app_private.may_attach(name, (select auth.uid())));
