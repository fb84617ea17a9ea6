-- Support tickets. A signed-in user inserts their own; nobody reads them back through the API. The row
-- takes its address from the account, whatever the client sent, and the mail to support is queued in
-- the same transaction, so a stored ticket is always mailed and a failed mail stores no ticket.

-- Where ticket mail goes: one row, written by the server at start from its setting.
create table app_private.support_settings (
  only_row boolean primary key default true check (only_row),
  address text not null
);
insert into app_private.support_settings (address) values ('support@coravelco.co');

create or replace function app_private.set_support_address(p_address text) returns void
language plpgsql security definer set search_path = '' as $$
begin
  -- The outbox's own rule for one address, so a bad setting stops the server's start, not a ticket.
  if p_address is null or length(p_address) > 254 or p_address !~ '^[A-Za-z0-9.!#$%&''*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$' then
    raise exception 'the support address must be one plain e-mail address' using errcode = '22023';
  end if;
  insert into app_private.support_settings (only_row, address) values (true, p_address)
    on conflict (only_row) do update set address = excluded.address;
end
$$;
revoke all on function app_private.set_support_address(text) from public, anon, authenticated;
grant execute on function app_private.set_support_address(text) to vantry_worker;

create table public.support_tickets (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  email text not null,
  subject text not null check (char_length(subject) between 1 and 200 and subject !~ '[\r\n]'),
  message text not null check (char_length(message) between 1 and 5000),
  created_at timestamptz not null default now()
);
create index support_tickets_user_idx on public.support_tickets (user_id, created_at);

-- Insert only, and only the columns the client has any say in; the id and the time are the database's.
revoke all on public.support_tickets from public, anon, authenticated;
grant insert (user_id, email, subject, message) on public.support_tickets to authenticated;
select auth.owner_only('public.support_tickets', 'user_id', array['insert']);

-- Before the row rules: the account's address, and the texts as the screen trims them. CR and LF leave
-- the subject, which becomes a mail header.
create or replace function app_private.support_ticket_fill() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  new.email := (select u.email from auth.users u where u.id = new.user_id);
  new.subject := regexp_replace(translate(new.subject, E'\r\n', ''), '^[[:space:]]+|[[:space:]]+$', '', 'g');
  new.message := regexp_replace(new.message, '^[[:space:]]+|[[:space:]]+$', '', 'g');
  return new;
end
$$;
revoke all on function app_private.support_ticket_fill() from public, anon, authenticated;

create trigger support_tickets_fill before insert on public.support_tickets
  for each row execute function app_private.support_ticket_fill();

create or replace function app_private.support_ticket_mail() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  perform app_private.queue_mail(
    (select s.address from app_private.support_settings s where s.only_row),
    'Support ticket ' || new.id::text || ': ' || new.subject,
    'Support ticket ' || new.id::text || E'\n'
      || 'From: ' || new.email || E'\n'
      || 'Account: ' || new.user_id::text || E'\n'
      || 'Received: ' || to_char(new.created_at at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS') || E' UTC\n'
      || 'Subject: ' || new.subject || E'\n\n'
      || new.message || E'\n');
  return null;
end
$$;
revoke all on function app_private.support_ticket_mail() from public, anon, authenticated;

create trigger support_tickets_mail after insert on public.support_tickets
  for each row execute function app_private.support_ticket_mail();
