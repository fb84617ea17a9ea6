-- Lists opened to other users. A list is named by a type and a key: "category" and a kind's name,
-- "trip" or "event" and the container's id; its items are the owner's own tasks rows, never copies.
-- An invite link names a list and a permission; accepting it makes (or refreshes) the one share of
-- that recipient and list. Invites are read and accepted only through the procedures below, never by
-- listing the table. Recipients read the list's tasks, add and delete them under "edit", and tick them
-- only through toggle_shared_task_complete; a kind on the owner's public lists is readable by any
-- signed-in user. Nothing of this reaches across a blocked pair.

-- Invites ---------------------------------------------------------------------------------------------

create table if not exists public.list_share_invites (
  id uuid primary key default gen_random_uuid(),
  owner_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  owner_name text not null default 'Someone',
  list_type text not null check (list_type in ('category', 'trip', 'event')),
  list_key text not null check (char_length(list_key) between 1 and 100),
  list_name text not null check (char_length(list_name) between 1 and 100),
  permission text not null default 'view' check (permission in ('view', 'edit')),
  created_at timestamptz not null default now()
);
create index if not exists list_share_invites_list_idx on public.list_share_invites (owner_id, list_type, list_key);

-- The name and the time come from the database: the name shown to recipients is the owner's own, and
-- the time decides whether the invite predates a removal.
create or replace function app_private.stamp_list_share_invite() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  new.owner_name := coalesce((select nullif(btrim(p.name), '') from public.profiles p where p.id = new.owner_id), 'Someone');
  new.created_at := now();
  return new;
end
$$;
revoke all on function app_private.stamp_list_share_invite() from public;
drop trigger if exists list_share_invites_stamp on public.list_share_invites;
create trigger list_share_invites_stamp before insert on public.list_share_invites
  for each row execute function app_private.stamp_list_share_invite();

select auth.owner_only('public.list_share_invites', 'owner_id', array['select', 'insert']);
revoke all on public.list_share_invites from public, anon, authenticated;
grant select, insert on public.list_share_invites to authenticated;

-- Shares ----------------------------------------------------------------------------------------------

create table if not exists public.list_shares (
  id uuid primary key default gen_random_uuid(),
  owner_id uuid not null references auth.users (id) on delete cascade,
  owner_name text not null default '',
  list_type text not null check (list_type in ('category', 'trip', 'event')),
  list_key text not null,
  list_name text not null default '',
  shared_with_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  permission text not null check (permission in ('view', 'edit')),
  invite_id uuid references public.list_share_invites (id) on delete set null,
  created_at timestamptz not null default now(),
  constraint list_shares_one_per_list unique (shared_with_id, owner_id, list_type, list_key),
  constraint list_shares_not_self check (owner_id <> shared_with_id)
);
create index if not exists list_shares_received_idx on public.list_shares (shared_with_id, created_at desc);
create index if not exists list_shares_list_idx on public.list_shares (owner_id, list_type, list_key);

-- Rows are made only by accept_list_share_invite; owner and recipient read and delete them.
alter table public.list_shares enable row level security;
drop policy if exists list_shares_assurance on public.list_shares;
create policy list_shares_assurance on public.list_shares as restrictive for all to public
  using ((select auth.aal_ok())) with check ((select auth.aal_ok()));
drop policy if exists list_shares_select_party on public.list_shares;
create policy list_shares_select_party on public.list_shares for select to authenticated
  using (owner_id = (select auth.uid()) or shared_with_id = (select auth.uid()));
drop policy if exists list_shares_delete_party on public.list_shares;
create policy list_shares_delete_party on public.list_shares for delete to authenticated
  using (owner_id = (select auth.uid()) or shared_with_id = (select auth.uid()));
revoke all on public.list_shares from public, anon, authenticated;
grant select, delete on public.list_shares to authenticated;

-- The recipient's open view closes when its share goes.
select realtime.enable('public.list_shares'::regclass);

-- An owner's removal of a person from a list: invites made before it no longer let that person in.
create table if not exists app_private.list_share_removals (
  owner_id uuid not null,
  list_type text not null,
  list_key text not null,
  user_id uuid not null,
  removed_at timestamptz not null default now(),
  primary key (owner_id, list_type, list_key, user_id)
);
revoke all on app_private.list_share_removals from public, anon, authenticated;

create or replace function app_private.note_list_share_removal() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  -- Only the owner's removals count; a recipient who leaves may come back by the same link.
  if old.owner_id = auth.uid() then
    insert into app_private.list_share_removals (owner_id, list_type, list_key, user_id)
    values (old.owner_id, old.list_type, old.list_key, old.shared_with_id)
    on conflict (owner_id, list_type, list_key, user_id) do update set removed_at = now();
  end if;
  return null;
end
$$;
revoke all on function app_private.note_list_share_removal() from public;
drop trigger if exists list_shares_note_removal on public.list_shares;
create trigger list_shares_note_removal after delete on public.list_shares
  for each row execute function app_private.note_list_share_removal();

-- Whether an invite still lets this person in: not across a blocked pair, not after a removal.
create or replace function app_private.list_invite_open(i public.list_share_invites, p_user uuid)
returns boolean
language sql stable security definer set search_path = '' as $$
  select not app_private.is_blocked_pair(i.owner_id, p_user)
     and not exists (select 1 from app_private.list_share_removals r
                      where r.owner_id = i.owner_id and r.list_type = i.list_type and r.list_key = i.list_key
                        and r.user_id = p_user and r.removed_at >= i.created_at)
$$;
revoke all on function app_private.list_invite_open(public.list_share_invites, uuid) from public;

create or replace function public.get_list_share_invite(p_id uuid)
returns setof public.list_share_invites
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select i.* from public.list_share_invites i
     where i.id = p_id and (i.owner_id = me or app_private.list_invite_open(i, me));
end
$$;
revoke all on function public.get_list_share_invite(uuid) from public, anon;
grant execute on function public.get_list_share_invite(uuid) to authenticated;

create or replace function public.accept_list_share_invite(p_invite_id uuid)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
  inv public.list_share_invites;
  share_id uuid;
begin
  select * into inv from public.list_share_invites where id = p_invite_id;
  -- Across a blocked pair the invite does not exist for the caller.
  if not found or app_private.is_blocked_pair(inv.owner_id, me) then
    raise exception 'That invite does not exist' using errcode = 'P0002';
  end if;
  if inv.owner_id = me then
    raise exception 'This is your own list' using errcode = '22023';
  end if;
  if not app_private.list_invite_open(inv, me) then
    raise exception 'This invite no longer works for you; ask for a new link' using errcode = '42501';
  end if;
  -- One share per recipient and list: accepting again refreshes it with this invite's permission.
  insert into public.list_shares (owner_id, owner_name, list_type, list_key, list_name, shared_with_id, permission, invite_id)
  values (inv.owner_id, inv.owner_name, inv.list_type, inv.list_key, inv.list_name, me, inv.permission, inv.id)
  on conflict (shared_with_id, owner_id, list_type, list_key) do update
    set owner_name = excluded.owner_name, list_name = excluded.list_name, permission = excluded.permission,
        invite_id = excluded.invite_id
  returning id into share_id;
  return share_id;
end
$$;
revoke all on function public.accept_list_share_invite(uuid) from public, anon;
grant execute on function public.accept_list_share_invite(uuid) to authenticated;

-- Who is on a list, for the owner and its recipients only: the owner and every recipient, each by
-- profile name (else user name), never by mail address.
create or replace function public.list_participant_names(p_owner uuid, p_type text, p_key text)
returns table (user_id uuid, name text)
language plpgsql stable security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
begin
  if me is distinct from p_owner and not exists (
       select 1 from public.list_shares s
        where s.owner_id = p_owner and s.list_type = p_type and s.list_key = p_key and s.shared_with_id = me) then
    raise exception 'Only the owner and the people on a list see who shares it' using errcode = '42501';
  end if;
  return query
    select u.id, coalesce(nullif(btrim(p.name), ''), p.username, '')
      from (select p_owner as id
            union
            select s.shared_with_id from public.list_shares s
             where s.owner_id = p_owner and s.list_type = p_type and s.list_key = p_key) u
      left join public.profiles p on p.id = u.id;
end
$$;
revoke all on function public.list_participant_names(uuid, text, text) from public, anon;
grant execute on function public.list_participant_names(uuid, text, text) to authenticated;

-- Tasks of shared and public lists ------------------------------------------------------------------

create index if not exists tasks_category_idx on public.tasks (user_id, category);

-- The caller's share of the owner's list that holds a task with these list columns, if any.
create or replace function app_private.covering_share(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid)
returns text
language sql stable security definer set search_path = '' as $$
  select s.permission from public.list_shares s
   where p_user is not null and s.owner_id = p_owner and s.shared_with_id = p_user
     and ((s.list_type = 'category' and s.list_key = p_category)
       or (s.list_type = 'trip' and s.list_key = p_trip::text)
       or (s.list_type = 'event' and s.list_key = p_event::text))
     and not app_private.is_blocked_pair(p_owner, p_user)
   order by s.permission = 'edit' desc
   limit 1
$$;
revoke all on function app_private.covering_share(uuid, text, uuid, uuid, uuid) from public;

-- The read rule beside the owner's, for rows of another user: under a covering share, or a kind on the
-- owner's public lists. The change feed judges rows by the same rule.
create or replace function app_private.can_read_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid)
returns boolean
language sql stable security definer set search_path = '' as $$
  select p_user is not null and p_user <> p_owner and (
    app_private.covering_share(p_owner, p_category, p_trip, p_event, p_user) is not null
    or (p_category is not null
        and exists (select 1 from public.profiles p
                     where p.id = p_owner and jsonb_typeof(p.public_lists) = 'array'
                       and p.public_lists @> jsonb_build_array(jsonb_build_object('type', 'category', 'key', p_category)))
        and not app_private.is_blocked_pair(p_owner, p_user)))
$$;
revoke all on function app_private.can_read_tasks(uuid, text, uuid, uuid, uuid) from public;
grant execute on function app_private.can_read_tasks(uuid, text, uuid, uuid, uuid) to authenticated;

create or replace function app_private.can_edit_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid)
returns boolean
language sql stable security definer set search_path = '' as $$
  select p_user is not null and p_user <> p_owner
     and app_private.covering_share(p_owner, p_category, p_trip, p_event, p_user) = 'edit'
$$;
revoke all on function app_private.can_edit_tasks(uuid, text, uuid, uuid, uuid) from public;
grant execute on function app_private.can_edit_tasks(uuid, text, uuid, uuid, uuid) to authenticated;

drop policy if exists tasks_select_shared on public.tasks;
create policy tasks_select_shared on public.tasks for select to authenticated
  using (app_private.can_read_tasks(user_id, category, trip_id, event_id, (select auth.uid())));
drop policy if exists tasks_insert_shared on public.tasks;
create policy tasks_insert_shared on public.tasks for insert to authenticated
  with check (app_private.can_edit_tasks(user_id, category, trip_id, event_id, (select auth.uid())));
drop policy if exists tasks_delete_shared on public.tasks;
create policy tasks_delete_shared on public.tasks for delete to authenticated
  using (app_private.can_edit_tasks(user_id, category, trip_id, event_id, (select auth.uid())));

-- A row written into another user's list takes the shape of a list item: one-time, nothing completed or
-- counted, only its own list's link ("Personal" in a trip or event list), no planner extras.
create or replace function app_private.shape_shared_task() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := auth.uid();
begin
  if me is null or new.user_id = me then
    return new;
  end if;
  new.name := btrim(coalesce(new.name, ''));
  if char_length(new.name) not between 1 and 200 then
    raise exception 'An item needs a name of 1 to 200 characters' using errcode = '22023';
  end if;
  if new.trip_id is not null then
    new.category := 'Personal';
    new.event_id := null;
  elsif new.event_id is not null then
    new.category := 'Personal';
  end if;
  new.frequency := 'One-time';
  new.urgency := case when new.urgency in ('Low', 'Medium', 'High') then new.urgency else 'Medium' end;
  new.start_date := coalesce(new.start_date, current_date);
  new.due_time := null;
  new.completed_dates := '{}';
  new.progress := '{}';
  new.completed_by := '{}';
  new.target_count := null;
  new.tag := null;
  new.workout_type := null;
  new.exercise_type := null;
  new.duration_min := null;
  new.created_at := now();
  return new;
end
$$;
revoke all on function app_private.shape_shared_task() from public;
drop trigger if exists tasks_shape_shared on public.tasks;
create trigger tasks_shape_shared before insert on public.tasks
  for each row execute function app_private.shape_shared_task();

-- A day taken out of a task's completions takes its "done by" entry with it, whoever took it out.
create or replace function app_private.trim_completed_by() returns trigger
language plpgsql set search_path = '' as $$
begin
  if jsonb_typeof(new.completed_by) = 'object' and new.completed_by <> '{}' then
    new.completed_by := coalesce((select jsonb_object_agg(e.key, e.value) from jsonb_each(new.completed_by) e
                                   where e.key = any (coalesce(new.completed_dates, '{}'))), '{}');
  end if;
  return new;
end
$$;
revoke all on function app_private.trim_completed_by() from public;
drop trigger if exists tasks_trim_completed_by on public.tasks;
create trigger tasks_trim_completed_by before update of completed_dates on public.tasks
  for each row when (new.completed_dates is distinct from old.completed_dates)
  execute function app_private.trim_completed_by();

-- A recipient's tick. The caller's intent is read before the row is locked: two recipients ticking the
-- same open day at once both mean "done", so the second finds the day there and leaves it; a later
-- tick on what the caller saw done takes it out. Either way the day is in the list at most once.
create or replace function public.toggle_shared_task_complete(p_task_id uuid, p_date text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  me uuid := app_private.require_user();
  t public.tasks;
  was_done boolean;
begin
  if p_date is null or p_date !~ '^\d{4}-\d{2}-\d{2}$'
     or to_char(to_date(p_date, 'YYYY-MM-DD'), 'YYYY-MM-DD') <> p_date then
    raise exception 'A day is written YYYY-MM-DD' using errcode = '22007';
  end if;
  select * into t from public.tasks where id = p_task_id;
  if not found or app_private.covering_share(t.user_id, t.category, t.trip_id, t.event_id, me) is null then
    raise exception 'No such item on a list shared with you' using errcode = 'P0002';
  end if;
  was_done := p_date = any (coalesce(t.completed_dates, '{}'));
  if was_done then
    update public.tasks
       set completed_dates = array_remove(coalesce(completed_dates, '{}'), p_date),
           completed_by = case when jsonb_typeof(completed_by) = 'object' then completed_by - p_date else '{}' end
     where id = p_task_id;
  else
    update public.tasks
       set completed_dates = case when p_date = any (coalesce(completed_dates, '{}')) then completed_dates
                                  else array_append(coalesce(completed_dates, '{}'), p_date) end,
           completed_by = case when p_date = any (coalesce(completed_dates, '{}')) then completed_by
                               else jsonb_set(case when jsonb_typeof(completed_by) = 'object' then completed_by else '{}' end,
                                              array[p_date], to_jsonb(me::text)) end
     where id = p_task_id;
  end if;
end
$$;
revoke all on function public.toggle_shared_task_complete(uuid, text) from public, anon;
grant execute on function public.toggle_shared_task_complete(uuid, text) to authenticated;

-- Clean-ups -------------------------------------------------------------------------------------------

-- A block ends every share between the two, both ways; their invites stay closed to each other through
-- the blocked-pair rule, and the owner's side is noted as a removal, so unblocking restores nothing.
create or replace function app_private.block_cleanup_lists(p_blocker uuid, p_target uuid)
returns void language plpgsql security definer set search_path = '' as $$
begin
  delete from public.list_shares
   where (owner_id = p_blocker and shared_with_id = p_target) or (owner_id = p_target and shared_with_id = p_blocker);
  insert into app_private.list_share_removals (owner_id, list_type, list_key, user_id)
  select distinct i.owner_id, i.list_type, i.list_key, case when i.owner_id = p_blocker then p_target else p_blocker end
    from public.list_share_invites i where i.owner_id in (p_blocker, p_target)
  on conflict (owner_id, list_type, list_key, user_id) do update set removed_at = now();
end
$$;
revoke all on function app_private.block_cleanup_lists(uuid, uuid) from public;

-- A trip or event that goes takes its list's shares, invites and removal notes with it.
create or replace function app_private.drop_container_list() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  kind text := case tg_table_name when 'trips' then 'trip' else 'event' end;
begin
  delete from public.list_shares where owner_id = old.user_id and list_type = kind and list_key = old.id::text;
  delete from public.list_share_invites where owner_id = old.user_id and list_type = kind and list_key = old.id::text;
  delete from app_private.list_share_removals where owner_id = old.user_id and list_type = kind and list_key = old.id::text;
  return null;
end
$$;
revoke all on function app_private.drop_container_list() from public;
drop trigger if exists trips_drop_list on public.trips;
create trigger trips_drop_list after delete on public.trips
  for each row execute function app_private.drop_container_list();
drop trigger if exists events_drop_list on public.events;
create trigger events_drop_list after delete on public.events
  for each row execute function app_private.drop_container_list();
