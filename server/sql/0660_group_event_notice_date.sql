-- A new event's notice writes its date as the app writes dates ("Thu, Dec 24"), not as a date key.
-- to_char's plain Dy and Mon are English whatever the server's lc_time, like the app's own texts.
create or replace function app_private.group_events_notify() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  gname text := (select g.name from public.groups g where g.id = new.group_id);
  m record;
begin
  for m in select gm.user_id from public.group_members gm
           where gm.group_id = new.group_id and gm.user_id <> new.created_by loop
    perform app_private.notify_user(m.user_id, 'group_event', 'New event in ' || gname,
      app_private.person_name(new.created_by) || ' added ' || new.name || ' on ' || to_char(new.date, 'Dy, Mon FMDD') || '.',
      '/', 'group_event:' || new.id::text, new.created_by);
  end loop;
  return null;
end
$$;
revoke all on function app_private.group_events_notify() from public;
