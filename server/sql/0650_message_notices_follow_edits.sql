-- A message's notices follow the message: an edit rewrites their text and a deletion clears it, so no
-- bell keeps words its sender changed or took back. A push not yet sent for a deleted message is
-- dropped. Whole statements at once (a conversation that goes takes all its messages in one).

-- Message notices are found by their key alone: the members they went to may have left since.
create index if not exists notifications_message_key_idx on public.notifications (dedupe_key) where kind = 'message';

-- The text a message's notice carries, as app_private.messages_notify writes it.
create or replace function app_private.message_notice_text(p_kind text, p_body text) returns text
language sql immutable set search_path = '' as $$
  select coalesce(case p_kind when 'attachment' then 'Sent a file' else left(p_body, 140) end, '')
$$;
revoke all on function app_private.message_notice_text(text, text) from public;

create or replace function app_private.message_notices_edited() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  update public.notifications n
     set body = app_private.message_notice_text(a.kind, a.body)
    from changed_rows a
   where n.kind = 'message' and n.dedupe_key = 'message:' || a.id::text
     and n.body is distinct from app_private.message_notice_text(a.kind, a.body);
  return null;
end
$$;
revoke all on function app_private.message_notices_edited() from public;

create or replace function app_private.message_notices_deleted() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  delete from app_private.push_deliveries d
   using public.notifications n, gone_rows g
   where n.kind = 'message' and n.dedupe_key = 'message:' || g.id::text
     and d.notification_id = n.id and d.claimed_at is null;
  update public.notifications n
     set body = ''
    from gone_rows g
   where n.kind = 'message' and n.dedupe_key = 'message:' || g.id::text and n.body <> '';
  return null;
end
$$;
revoke all on function app_private.message_notices_deleted() from public;

drop trigger if exists messages_notices_edited on public.messages;
create trigger messages_notices_edited after update on public.messages
  referencing new table as changed_rows
  for each statement execute function app_private.message_notices_edited();

drop trigger if exists messages_notices_deleted on public.messages;
create trigger messages_notices_deleted after delete on public.messages
  referencing old table as gone_rows
  for each statement execute function app_private.message_notices_deleted();
