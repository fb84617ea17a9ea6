-- A notice's user is checked once per inserting statement instead of once per row: a message to a
-- group writes a notice per member, and the foreign key's own check ran a query for each of them
-- (a third of the notices' cost). The constraint stays as it was for updates, deletes (the cascade)
-- and truncates; only its insert check is replaced, by one that takes the same lock on the users and
-- raises the same error. A restore from a dump brings the constraint's own check back as well, which
-- is only slower.

create or replace function app_private.notifications_check_users() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  missing uuid;
begin
  -- The lock the key's check takes: a user cannot be deleted under a notice before it commits.
  perform from auth.users u where u.id in (select n.user_id from inserted_rows n) for key share of u;
  select n.user_id into missing
    from inserted_rows n
   where not exists (select from auth.users u where u.id = n.user_id)
   limit 1;
  if found then
    raise exception using
      errcode = 'foreign_key_violation',
      message = 'insert or update on table "notifications" violates foreign key constraint "notifications_user_id_fkey"',
      detail = format('Key (user_id)=(%s) is not present in table "users".', missing),
      schema = 'public', table = 'notifications', constraint = 'notifications_user_id_fkey';
  end if;
  return null;
end
$$;
revoke all on function app_private.notifications_check_users() from public, anon, authenticated;

drop trigger if exists notifications_check_users on public.notifications;
create trigger notifications_check_users after insert on public.notifications
  referencing new table as inserted_rows for each statement execute function app_private.notifications_check_users();

do $$
declare
  t name;
begin
  select tg.tgname into strict t
    from pg_trigger tg join pg_constraint c on c.oid = tg.tgconstraint
   where c.conname = 'notifications_user_id_fkey' and c.conrelid = 'public.notifications'::regclass
     and tg.tgrelid = 'public.notifications'::regclass and tg.tgfoid = 'pg_catalog."RI_FKey_check_ins"'::regproc;
  begin
    execute format('alter table public.notifications disable trigger %I', t);
  exception when insufficient_privilege then
    -- A role that may not switch a system trigger off (a hosted database) keeps both checks: the same
    -- answers, only slower.
    null;
  end;
end
$$;
