-- Every instance keeps a cache of the exposed schema. A change to any schema but a session's own
-- temporary one is announced on channel vantry_schema (delivered at commit), so each instance reads
-- its cache again; the migrator announces once more after a run that applied files.

create or replace function app_private.announce_schema_change()
returns event_trigger
language plpgsql security definer set search_path = '' as $$
begin
  if tg_event = 'sql_drop' then
    if exists (select 1 from pg_event_trigger_dropped_objects() where not is_temporary) then
      perform pg_notify('vantry_schema', 'ddl');
    end if;
  elsif exists (select 1 from pg_event_trigger_ddl_commands()
                 where schema_name is null or schema_name not like 'pg\_temp%') then
    perform pg_notify('vantry_schema', 'ddl');
  end if;
end
$$;
revoke all on function app_private.announce_schema_change() from public;

drop event trigger if exists vantry_announce_schema_change;
create event trigger vantry_announce_schema_change on ddl_command_end
  execute function app_private.announce_schema_change();
drop event trigger if exists vantry_announce_schema_drop;
create event trigger vantry_announce_schema_drop on sql_drop
  execute function app_private.announce_schema_change();
