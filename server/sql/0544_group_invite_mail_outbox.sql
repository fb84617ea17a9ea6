-- The group invite mail goes through the outbox like every other mail: queued in the request's own
-- transaction, so a slow mail server holds no request or lock, and a request that fails sends nothing.
-- Its mail has an HTML part and a link as well as the text, so the outbox keeps those too (empty for
-- mail that has none).

alter table app_private.mail_outbox
  add column if not exists html text not null default '',
  add column if not exists link text not null default '';

create or replace function app_private.queue_mail(p_to text, p_subject text, p_body text, p_html text, p_link text)
returns bigint
language plpgsql security definer set search_path = '' as $$
declare
  made bigint;
begin
  if p_to is null or p_to !~ '^[A-Za-z0-9.!#$%&''*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$'
     or length(p_to) > 254 then
    raise exception 'Not one mail address' using errcode = '22023';
  end if;
  insert into app_private.mail_outbox (to_address, subject, body, html, link)
  values (p_to, translate(coalesce(p_subject, ''), E'\r\n', ''), coalesce(p_body, ''), coalesce(p_html, ''),
          translate(coalesce(p_link, ''), E'\r\n', ''))
  returning id into made;
  return made;
end
$$;
revoke all on function app_private.queue_mail(text, text, text, text, text) from public, anon, authenticated;
-- The server queues the invite mail as the worker role, right after group_invite_mail's checks.
grant execute on function app_private.queue_mail(text, text, text, text, text) to vantry_worker;

create or replace function app_private.queue_mail(p_to text, p_subject text, p_body text)
returns bigint
language plpgsql security definer set search_path = '' as $$
begin
  return app_private.queue_mail(p_to, p_subject, p_body, '', '');
end
$$;
revoke all on function app_private.queue_mail(text, text, text) from public;
