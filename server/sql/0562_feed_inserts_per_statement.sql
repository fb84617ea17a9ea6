-- Rows inserted by one statement go on the feed, and have their push deliveries queued, in one pass
-- each at the end of the statement instead of one trigger call per row: a message to a group writes
-- a notice per member, and those calls were most of what was left of its sender's wait. Updates and
-- deletes are captured row by row as before; every change is still one row of realtime.changes and
-- one announcement, in the order the rows were inserted.

create or replace function realtime.capture_inserts() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp as $$
declare
  change_id bigint;
begin
  for change_id in
    insert into realtime.changes (schema_name, table_name, type, record)
    select tg_table_schema, tg_table_name, 'INSERT', to_jsonb(n) from inserted_rows n
    returning id
  loop
    perform pg_notify('vantry_realtime', change_id::text);
  end loop;
  return null;
end
$$;
revoke all on function realtime.capture_inserts() from public;

create or replace function realtime.enable(tbl regclass) returns void
language plpgsql as $$
begin
  if realtime.key_columns(tbl) is null then
    raise exception 'table % has neither a primary key nor an id column', tbl;
  end if;
  execute format('drop trigger if exists vantry_realtime_capture on %s', tbl);
  execute format('drop trigger if exists vantry_realtime_capture_inserts on %s', tbl);
  execute format('create trigger vantry_realtime_capture after update or delete on %s '
                 'for each row execute function realtime.capture()', tbl);
  execute format('create trigger vantry_realtime_capture_inserts after insert on %s '
                 'referencing new table as inserted_rows for each statement execute function realtime.capture_inserts()', tbl);
end
$$;

create or replace function realtime.disable(tbl regclass) returns void
language plpgsql as $$
begin
  execute format('drop trigger if exists vantry_realtime_capture on %s', tbl);
  execute format('drop trigger if exists vantry_realtime_capture_inserts on %s', tbl);
end
$$;
revoke all on function realtime.enable(regclass), realtime.disable(regclass) from public;

-- Every table on the feed now takes the new triggers.
select realtime.enable(t.tgrelid::regclass)
  from pg_trigger t
 where t.tgname = 'vantry_realtime_capture' and not t.tgisinternal;

create or replace function app_private.queue_pushes() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  insert into app_private.push_deliveries (notification_id, subscription_id)
  select n.id, s.id from inserted_rows n join public.push_subscriptions s on s.user_id = n.user_id;
  return null;
end
$$;
revoke all on function app_private.queue_pushes() from public, anon, authenticated;
drop trigger if exists notifications_queue_pushes on public.notifications;
create trigger notifications_queue_pushes after insert on public.notifications
  referencing new table as inserted_rows for each statement execute function app_private.queue_pushes();
