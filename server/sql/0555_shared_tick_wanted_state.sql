-- A recipient's tick says what the recipient wants: the day done (p_done true) or open (false), and the
-- procedure sets exactly that, so a tick made on a view that is behind cannot undo a tick it did not
-- see. A call without p_done (pages and callers of before) still flips what is stored.
-- Only a day that is today somewhere on earth (UTC-12 to UTC+14) is accepted, or a one-time item's own
-- day (the day the view ticks it on): a recipient cannot fill the owner's completions with other days.
drop function if exists public.toggle_shared_task_complete(uuid, text);
create or replace function public.toggle_shared_task_complete(p_task_id uuid, p_date text, p_done boolean default null)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
  t public.tasks;
  wanted boolean;
  utc timestamp := now() at time zone 'UTC';
begin
  if p_date is null or p_date !~ '^\d{4}-\d{2}-\d{2}$'
     or to_char(to_date(p_date, 'YYYY-MM-DD'), 'YYYY-MM-DD') <> p_date then
    raise exception 'A day is written YYYY-MM-DD' using errcode = '22007';
  end if;
  select * into t from public.tasks where id = p_task_id;
  if not found or app_private.covering_share(t.user_id, t.category, t.trip_id, t.event_id, me) is null then
    raise exception 'No such item on a list shared with you' using errcode = 'P0002';
  end if;
  if not (to_date(p_date, 'YYYY-MM-DD') between (utc - interval '12 hours')::date and (utc + interval '14 hours')::date)
     and not (t.frequency = 'One-time' and t.start_date = to_date(p_date, 'YYYY-MM-DD')) then
    raise exception 'Only today can be ticked, or a one-time item''s own day' using errcode = '22023';
  end if;
  wanted := coalesce(p_done, not (p_date = any (coalesce(t.completed_dates, '{}'))));
  -- Each branch is one UPDATE that reads the row it changes after the lock, so two recipients ticking
  -- one open day at once leave it in the list once, with the first one's name.
  if wanted then
    update public.tasks
       set completed_dates = case when p_date = any (coalesce(completed_dates, '{}')) then completed_dates
                                  else array_append(coalesce(completed_dates, '{}'), p_date) end,
           completed_by = case when p_date = any (coalesce(completed_dates, '{}')) then completed_by
                               else jsonb_set(case when jsonb_typeof(completed_by) = 'object' then completed_by else '{}' end,
                                              array[p_date], to_jsonb(me::text)) end
     where id = p_task_id;
  else
    update public.tasks
       set completed_dates = array_remove(coalesce(completed_dates, '{}'), p_date),
           completed_by = case when jsonb_typeof(completed_by) = 'object' then completed_by - p_date else '{}' end
     where id = p_task_id;
  end if;
end
$$;
revoke all on function public.toggle_shared_task_complete(uuid, text, boolean) from public, anon;
grant execute on function public.toggle_shared_task_complete(uuid, text, boolean) to authenticated;
