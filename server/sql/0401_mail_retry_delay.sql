-- A failed send keeps its claim, so the mail is tried again only once the claim lapses (five minutes),
-- not at once: a mail server that is down for a while does not use up a mail's attempts in seconds.
create or replace function app_private.finish_mail(p_id bigint, p_error text)
returns void
language plpgsql security definer set search_path = '' as $$
begin
  if p_error is null then
    update app_private.mail_outbox set sent_at = now(), last_error = null where id = p_id;
  else
    update app_private.mail_outbox set claimed_at = now(), last_error = left(p_error, 2000) where id = p_id;
  end if;
end
$$;
revoke all on function app_private.finish_mail(bigint, text) from public;
grant execute on function app_private.finish_mail(bigint, text) to vantry_worker;
