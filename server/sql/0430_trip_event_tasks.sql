-- Deleting a trip or an event takes its linked tasks along: the owner's own and those that share
-- recipients added to the owner's list (rows owned by the list's owner), so no task points at a
-- container that is gone, whichever of the client's writes lands first or at all. Only the deleted
-- container's owner's rows are touched: a stranger's task naming the same id is no part of the list.

create or replace function app_private.delete_trip_tasks()
returns trigger language plpgsql security definer set search_path = '' as $$
begin
  delete from public.tasks t using gone g where t.user_id = g.user_id and t.trip_id = g.id;
  return null;
end
$$;

create or replace function app_private.delete_event_tasks()
returns trigger language plpgsql security definer set search_path = '' as $$
begin
  delete from public.tasks t using gone g where t.user_id = g.user_id and t.event_id = g.id;
  return null;
end
$$;

revoke all on function app_private.delete_trip_tasks(), app_private.delete_event_tasks() from public;

-- Per statement: the client deletes containers in batches of up to 100 ids.
drop trigger if exists trips_delete_tasks on public.trips;
create trigger trips_delete_tasks after delete on public.trips
  referencing old table as gone for each statement execute function app_private.delete_trip_tasks();

drop trigger if exists events_delete_tasks on public.events;
create trigger events_delete_tasks after delete on public.events
  referencing old table as gone for each statement execute function app_private.delete_event_tasks();
