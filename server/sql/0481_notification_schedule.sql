-- The timed notifications: the daily quote at the user's chosen hour and frequency, and the weekly
-- recap on Sundays at 18:00, both in the user's own time zone (UTC when it is unset or unknown). The
-- server calls run_schedule about once a minute with the time; a notification is due during the hour
-- that starts at its local time, and its dedupe key (kind and local date) keeps it to one a day, so
-- missed minutes, several server processes or a repeated hour at a clock change send nothing twice.

-- The same rule as quoteOfTheDay in web/src/planner/stats.ts: one of these, by a hash of the date key.
create or replace function app_private.date_key_hash(p_key text) returns int
language plpgsql immutable set search_path = '' as $$
declare
  h int := 0;
begin
  for i in 1 .. length(p_key) loop
    h := (h * 31 + ascii(substr(p_key, i, 1))) % 997;
  end loop;
  return h;
end
$$;

create or replace function app_private.quote_of_the_day(p_key text) returns text
language sql immutable set search_path = '' as $$
  select q[app_private.date_key_hash(p_key) % array_length(q, 1) + 1]
    from (select array[
      'Discipline is just remembering what you want.',
      'Small, done today, beats perfect, done someday.',
      'You don''t rise to your goals. You fall to your systems.',
      'The list is not the point. Who it makes you is.',
      'Consistency is the quietest kind of confidence.',
      'Start before you''re ready. Ready rarely comes first.',
      'The day is easier once the list stops living in your head.'
    ] as q) quotes
$$;

create or replace function app_private.run_schedule(p_now timestamptz) returns int
language plpgsql security definer set search_path = '' as $$
declare
  made int := 0;
  u record;
  local_day date;
  day_key text;
  hour int;
  frequency text;
  starts timestamptz;
  done_count int;
begin
  if p_now is null then
    raise exception 'run_schedule needs the time' using errcode = '22004';
  end if;
  -- One process at a time; another that comes meanwhile leaves the work to it.
  if not pg_try_advisory_xact_lock(hashtext('app_private.run_schedule')) then
    return 0;
  end if;
  for u in
    select p.id, coalesce(p.notification_prefs, '{}'::jsonb) as prefs,
           case when z.name is not null then p.timezone else 'UTC' end as tz
      from public.profiles p
      left join (select distinct name from pg_catalog.pg_timezone_names) z on z.name = p.timezone
  loop
    local_day := (p_now at time zone u.tz)::date;
    day_key := to_char(local_day, 'YYYY-MM-DD');

    hour := case when jsonb_typeof(u.prefs -> 'daily_quote_hour') = 'number'
                      and (u.prefs ->> 'daily_quote_hour') ~ '^([0-9]|1[0-9]|2[0-3])$'
                 then (u.prefs ->> 'daily_quote_hour')::int else 7 end;
    frequency := coalesce(nullif(u.prefs ->> 'daily_quote_frequency', ''), 'daily');
    if frequency not in ('daily', 'weekdays', 'weekly') then frequency := 'daily'; end if;
    -- A local time that a clock change skips counts from the first moment after it.
    starts := (local_day + make_interval(hours => hour)) at time zone u.tz;
    if p_now >= starts and p_now < starts + interval '1 hour'
       and (frequency = 'daily'
            or (frequency = 'weekdays' and extract(isodow from local_day) between 1 and 5)
            or (frequency = 'weekly' and extract(isodow from local_day) = 7)) then
      if app_private.notify_user(u.id, 'daily_quote', 'Quote of the day', app_private.quote_of_the_day(day_key), '/',
                                 'daily_quote:' || day_key) is not null then
        made := made + 1;
      end if;
    end if;

    starts := (local_day + interval '18 hours') at time zone u.tz;
    if extract(isodow from local_day) = 7 and p_now >= starts and p_now < starts + interval '1 hour' then
      select count(*) into done_count
        from public.tasks t, unnest(t.completed_dates) d
       where t.user_id = u.id
         and d between to_char(local_day - 6, 'YYYY-MM-DD') and day_key;
      if app_private.notify_user(u.id, 'weekly_recap', 'Your week',
                                 'You checked off ' || done_count || case when done_count = 1 then ' task' else ' tasks' end
                                   || ' this week.', '/', 'weekly_recap:' || day_key) is not null then
        made := made + 1;
      end if;
    end if;
  end loop;
  return made;
end
$$;

revoke all on function app_private.date_key_hash(text) from public, anon, authenticated;
revoke all on function app_private.quote_of_the_day(text) from public, anon, authenticated;
revoke all on function app_private.run_schedule(timestamptz) from public, anon, authenticated;
grant execute on function app_private.run_schedule(timestamptz) to vantry_worker;
