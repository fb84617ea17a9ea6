-- Groups: small circles of users who see each other's weekly figures, cheer each other on and keep a
-- shared calendar. Memberships begin only through create_group and join_group_by_invite; an invite is
-- read only through get_group_invite. Everything that writes another user's rows is a definer function.

create table if not exists public.groups (
  id uuid primary key,
  name text not null check (char_length(name) between 1 and 100),
  created_by uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);

create table if not exists public.group_members (
  group_id uuid not null references public.groups (id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  nickname text not null default '' check (char_length(nickname) <= 60),
  joined_at timestamptz not null default now(),
  primary key (group_id, user_id)
);
create index if not exists group_members_user_idx on public.group_members (user_id);

create table if not exists public.group_invites (
  id uuid primary key default gen_random_uuid(),
  group_id uuid not null references public.groups (id) on delete cascade,
  group_name text not null default '',
  created_by uuid not null default auth.uid() references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);
create index if not exists group_invites_group_idx on public.group_invites (group_id);

create table if not exists public.group_ownership_transfers (
  id uuid primary key default gen_random_uuid(),
  group_id uuid not null references public.groups (id) on delete cascade,
  from_user uuid not null references auth.users (id) on delete cascade,
  to_user uuid not null references auth.users (id) on delete cascade,
  status text not null default 'pending' check (status in ('pending', 'accepted', 'declined')),
  created_at timestamptz not null default now(),
  answered_at timestamptz
);
create unique index if not exists group_ownership_transfers_pending_key
  on public.group_ownership_transfers (group_id) where status = 'pending';
create index if not exists group_ownership_transfers_to_idx on public.group_ownership_transfers (to_user, status);

create table if not exists public.group_events (
  id uuid primary key default gen_random_uuid(),
  group_id uuid not null references public.groups (id) on delete cascade,
  created_by uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null check (char_length(name) between 1 and 200),
  date date not null,
  created_at timestamptz not null default now()
);
create index if not exists group_events_group_idx on public.group_events (group_id, date);

create table if not exists public.group_cheers (
  id uuid primary key default gen_random_uuid(),
  group_id uuid not null references public.groups (id) on delete cascade,
  from_user uuid not null default auth.uid() references auth.users (id) on delete cascade,
  to_user uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);
create index if not exists group_cheers_group_idx on public.group_cheers (group_id);

-- Who was removed from which group when: an invite made before the removal no longer lets them back.
create table if not exists app_private.group_member_removals (
  group_id uuid not null references public.groups (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  removed_at timestamptz not null default now(),
  primary key (group_id, user_id)
);

-- Invite mails sent, for the per-sender and per-address limits.
create table if not exists app_private.group_invite_mails (
  id bigserial primary key,
  sender uuid not null references auth.users (id) on delete cascade,
  address text not null,
  sent_at timestamptz not null default now()
);
create index if not exists group_invite_mails_sender_idx on app_private.group_invite_mails (sender, sent_at);
create index if not exists group_invite_mails_address_idx on app_private.group_invite_mails (address, sent_at);

-- The yes-or-no tests the row rules call.
create or replace function app_private.is_group_member(g uuid, u uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.group_members m where m.group_id = g and m.user_id = u)
$$;
create or replace function app_private.is_group_owner(g uuid, u uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.groups x where x.id = g and x.created_by = u)
$$;
revoke all on function app_private.is_group_member(uuid, uuid), app_private.is_group_owner(uuid, uuid) from public;
grant execute on function app_private.is_group_member(uuid, uuid), app_private.is_group_owner(uuid, uuid)
  to anon, authenticated;

-- Row rules: the assurance gate on every table, then one permissive rule per command clients may use.
select auth.owner_only('public.groups', 'created_by', array[]::text[]);
drop policy if exists groups_select_member on public.groups;
create policy groups_select_member on public.groups for select to authenticated
  using (created_by = (select auth.uid()) or app_private.is_group_member(id, (select auth.uid())));

select auth.owner_only('public.group_members', 'user_id', array['select', 'update', 'delete']);

select auth.owner_only('public.group_invites', 'created_by', array['select']);
drop policy if exists group_invites_insert_member on public.group_invites;
create policy group_invites_insert_member on public.group_invites for insert to authenticated
  with check (created_by = (select auth.uid()) and app_private.is_group_member(group_id, (select auth.uid())));

select auth.owner_only('public.group_ownership_transfers', 'from_user', array[]::text[]);
drop policy if exists group_ownership_transfers_select_party on public.group_ownership_transfers;
create policy group_ownership_transfers_select_party on public.group_ownership_transfers for select to authenticated
  using (from_user = (select auth.uid()) or to_user = (select auth.uid()));
drop policy if exists group_ownership_transfers_delete_pending on public.group_ownership_transfers;
create policy group_ownership_transfers_delete_pending on public.group_ownership_transfers for delete to authenticated
  using (from_user = (select auth.uid()) and status = 'pending');

select auth.owner_only('public.group_events', 'created_by', array['delete']);
drop policy if exists group_events_select_member on public.group_events;
create policy group_events_select_member on public.group_events for select to authenticated
  using (app_private.is_group_member(group_id, (select auth.uid())));
drop policy if exists group_events_insert_member on public.group_events;
create policy group_events_insert_member on public.group_events for insert to authenticated
  with check (created_by = (select auth.uid()) and app_private.is_group_member(group_id, (select auth.uid())));

select auth.owner_only('public.group_cheers', 'from_user', array[]::text[]);
drop policy if exists group_cheers_insert_member on public.group_cheers;
create policy group_cheers_insert_member on public.group_cheers for insert to authenticated
  with check (from_user = (select auth.uid()) and to_user <> (select auth.uid())
              and app_private.is_group_member(group_id, (select auth.uid()))
              and app_private.is_group_member(group_id, to_user));

revoke all on public.groups, public.group_members, public.group_invites, public.group_ownership_transfers,
  public.group_events, public.group_cheers from public, anon, authenticated;
grant select on public.groups to authenticated;
grant select, delete on public.group_members to authenticated;
grant update (nickname) on public.group_members to authenticated;
grant select on public.group_invites to authenticated;
grant insert (group_id, group_name, created_by) on public.group_invites to authenticated;
grant select, delete on public.group_ownership_transfers to authenticated;
grant select, delete on public.group_events to authenticated;
grant insert (group_id, created_by, name, date) on public.group_events to authenticated;
grant insert (group_id, from_user, to_user) on public.group_cheers to authenticated;
revoke all on app_private.group_member_removals, app_private.group_invite_mails from public, anon, authenticated;

-- An invite carries the group's name as it is when the invite is made, whatever the client sent.
create or replace function app_private.group_invites_fill() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  select g.name into new.group_name from public.groups g where g.id = new.group_id;
  new.group_name := coalesce(new.group_name, '');
  return new;
end
$$;
revoke all on function app_private.group_invites_fill() from public;
drop trigger if exists group_invites_fill on public.group_invites;
create trigger group_invites_fill before insert on public.group_invites
  for each row execute function app_private.group_invites_fill();

-- Names are trimmed as the forms trim them; the check then refuses an empty one.
create or replace function app_private.group_events_trim() returns trigger
language plpgsql set search_path = '' as $$
begin
  new.name := btrim(new.name);
  return new;
end
$$;
revoke all on function app_private.group_events_trim() from public;
drop trigger if exists group_events_trim on public.group_events;
create trigger group_events_trim before insert on public.group_events
  for each row execute function app_private.group_events_trim();

-- What a person is called in notifications: the profile name, else "Someone".
create or replace function app_private.person_name(u uuid) returns text
language sql stable security definer set search_path = '' as $$
  select coalesce((select nullif(btrim(p.name), '') from public.profiles p where p.id = u), 'Someone')
$$;
revoke all on function app_private.person_name(uuid) from public;

-- A new event tells the group's other members.
create or replace function app_private.group_events_notify() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  gname text := (select g.name from public.groups g where g.id = new.group_id);
  m record;
begin
  for m in select gm.user_id from public.group_members gm
           where gm.group_id = new.group_id and gm.user_id <> new.created_by loop
    perform app_private.notify_user(m.user_id, 'group_event', 'New event in ' || gname,
      app_private.person_name(new.created_by) || ' added ' || new.name || ' on ' || to_char(new.date, 'YYYY-MM-DD') || '.',
      '/', 'group_event:' || new.id::text, new.created_by);
  end loop;
  return null;
end
$$;
revoke all on function app_private.group_events_notify() from public;
drop trigger if exists group_events_notify on public.group_events;
create trigger group_events_notify after insert on public.group_events
  for each row execute function app_private.group_events_notify();

-- A membership that ends (leave, removal, block) takes the person's open offers in that group with it;
-- an owner who leaves hands the group to the member who joined earliest; the last one out removes it.
create or replace function app_private.group_members_after_delete() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  heir uuid;
begin
  delete from public.group_ownership_transfers t
   where t.group_id = old.group_id and t.status = 'pending' and (t.from_user = old.user_id or t.to_user = old.user_id);
  select gm.user_id into heir from public.group_members gm
   where gm.group_id = old.group_id order by gm.joined_at, gm.user_id limit 1;
  if heir is null then
    delete from public.groups g where g.id = old.group_id;
  else
    update public.groups g set created_by = heir where g.id = old.group_id and g.created_by = old.user_id;
  end if;
  return null;
end
$$;
revoke all on function app_private.group_members_after_delete() from public;
drop trigger if exists group_members_after_delete on public.group_members;
create trigger group_members_after_delete after delete on public.group_members
  for each row execute function app_private.group_members_after_delete();

-- The refusal every procedure starts with.
create or replace function public.create_group(p_id uuid, p_name text, p_nickname text default '') returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := app_private.require_user();
  trimmed text := btrim(coalesce(p_name, ''));
  owner uuid;
begin
  if p_id is null then
    raise exception 'A group needs an id' using errcode = '22023';
  end if;
  if char_length(trimmed) not between 1 and 100 then
    raise exception 'A group name has 1 to 100 characters' using errcode = '22023';
  end if;
  select g.created_by into owner from public.groups g where g.id = p_id;
  if found then
    -- A repeat of the creator's own request (a lost answer) returns the group it made.
    if owner = uid and app_private.is_group_member(p_id, uid) then
      return p_id;
    end if;
    raise exception 'That group id is taken' using errcode = '23505';
  end if;
  insert into public.groups (id, name, created_by) values (p_id, trimmed, uid);
  insert into public.group_members (group_id, user_id, nickname)
    values (p_id, uid, left(btrim(coalesce(p_nickname, '')), 60));
  return p_id;
end
$$;

create or replace function public.get_group_invite(p_id uuid)
returns table (id uuid, group_id uuid, group_name text)
language plpgsql stable security definer set search_path = '' as $$
declare
  uid uuid := app_private.require_user();
begin
  return query
    select i.id, i.group_id, i.group_name from public.group_invites i
     where i.id = p_id and not app_private.is_blocked_pair(uid, i.created_by);
end
$$;

create or replace function public.join_group_by_invite(p_invite_id uuid, p_nickname text default '') returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := app_private.require_user();
  inv public.group_invites;
begin
  select * into inv from public.group_invites i where i.id = p_invite_id;
  if not found or app_private.is_blocked_pair(uid, inv.created_by) then
    raise exception 'That invite does not exist' using errcode = 'P0002';
  end if;
  if app_private.is_group_member(inv.group_id, uid) then
    return inv.group_id;
  end if;
  if exists (select 1 from public.group_members m
              where m.group_id = inv.group_id and app_private.is_blocked_pair(uid, m.user_id))
     or exists (select 1 from app_private.group_member_removals r
                 where r.group_id = inv.group_id and r.user_id = uid and r.removed_at >= inv.created_at) then
    raise exception 'This invite cannot be used' using errcode = '42501';
  end if;
  insert into public.group_members (group_id, user_id, nickname)
    values (inv.group_id, uid, left(btrim(coalesce(p_nickname, '')), 60))
    on conflict do nothing;
  return inv.group_id;
end
$$;

-- The recurrence rule of the planner: whether a task of this frequency and start date falls on day d.
-- Kept in step with the front end's rule; both are tested on the same cases.
create or replace function app_private.is_scheduled_on(p_frequency text, p_start date, d date) returns boolean
language sql immutable set search_path = '' as $$
  select coalesce(p_start is not null and d is not null and d >= p_start and case p_frequency
    when 'One-time' then d = p_start
    when 'Daily' then true
    when 'Weekly' then extract(dow from d) = extract(dow from p_start)
    when 'Every Other Day' then (d - p_start) % 2 = 0
    when 'Monthly' then extract(day from d) = extract(day from p_start)
    when 'Seasonal' then ((extract(year from d) - extract(year from p_start)) * 12
                          + extract(month from d) - extract(month from p_start))::int % 3 = 0
                         and extract(day from d) = extract(day from p_start)
    else false end, false)
$$;

-- Today's date where the person lives: their profile's time zone, UTC when unset or unknown.
create or replace function app_private.local_today(p_zone text, p_now timestamptz) returns date
language plpgsql stable set search_path = '' as $$
begin
  return (p_now at time zone coalesce(nullif(btrim(p_zone), ''), 'UTC'))::date;
exception when others then
  return (p_now at time zone 'UTC')::date;
end
$$;

-- A person's figures on their own day `today`, by the planner's rules: completions over the seven days
-- to today, something done today, the streak (today skipped while open, one forgiven miss, a day with
-- nothing scheduled ends it, at most 60 days) and every completion ever recorded.
create or replace function app_private.member_figures(p_user uuid, today date,
  out completions_week integer, out active_today boolean, out current_streak integer, out grace_used boolean,
  out total_completed_ever integer)
language plpgsql stable security definer set search_path = '' as $$
declare
  day record;
  stopped boolean := false;
begin
  select coalesce(sum(coalesce(cardinality(t.completed_dates), 0)), 0)::int into total_completed_ever
    from public.tasks t where t.user_id = p_user;
  completions_week := 0;
  active_today := false;
  current_streak := 0;
  grace_used := false;
  for day in
    select b.back,
           coalesce(bool_or(app_private.is_scheduled_on(t.frequency, t.start_date, today - b.back)), false) as any_scheduled,
           count(*) filter (where app_private.is_scheduled_on(t.frequency, t.start_date, today - b.back)
                              and to_char(today - b.back, 'YYYY-MM-DD') = any (t.completed_dates)) as done
      from generate_series(0, 59) as b(back)
      left join public.tasks t on t.user_id = p_user
     group by b.back order by b.back
  loop
    if day.back < 7 then
      completions_week := completions_week + day.done;
    end if;
    if day.back = 0 then
      -- Today counts once something is done, and is skipped while it is still open.
      active_today := day.done > 0;
      if active_today then
        current_streak := 1;
      end if;
    elsif not stopped then
      if not day.any_scheduled then
        stopped := true;
      elsif day.done > 0 then
        current_streak := current_streak + 1;
      elsif not grace_used then
        grace_used := true;
      else
        stopped := true;
      end if;
    end if;
  end loop;
end
$$;
revoke all on function app_private.member_figures(uuid, date) from public;

-- The members of one group with what the group shows of each; never age, pronouns, gender or tagline.
create or replace function public.group_stats(gid uuid)
returns table (user_id uuid, name text, raw_nickname text, avatar_url text, avatar_choice text,
               completions_week integer, active_today boolean, current_streak integer,
               total_completed_ever integer, badges_visible boolean, join_date text,
               profile_background_preset text, profile_background_url text)
language plpgsql stable security definer set search_path = '' as $$
declare
  uid uuid := app_private.require_user();
begin
  if not app_private.is_group_member(gid, uid) then
    raise exception 'Only members see a group' using errcode = '42501';
  end if;
  return query
    select m.user_id,
           coalesce(nullif(m.nickname, ''), p.name, ''),
           m.nickname,
           p.avatar_url,
           p.avatar_choice,
           f.completions_week,
           f.active_today,
           f.current_streak,
           f.total_completed_ever,
           coalesce(p.badges_visible, true),
           to_char(p.join_date, 'YYYY-MM-DD'),
           p.profile_background_preset,
           p.profile_background_url
      from public.group_members m
      left join public.profiles p on p.id = m.user_id
      cross join lateral app_private.member_figures(m.user_id, app_private.local_today(p.timezone, now())) f
     where m.group_id = gid
     order by m.joined_at, m.user_id;
end
$$;

create or replace function public.remove_group_member(p_group_id uuid, p_target uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := app_private.require_user();
begin
  if not app_private.is_group_owner(p_group_id, uid) then
    raise exception 'Only the group''s owner removes members' using errcode = '42501';
  end if;
  if p_target is null or p_target = uid or not app_private.is_group_member(p_group_id, p_target) then
    raise exception 'That person is not another member of this group' using errcode = '22023';
  end if;
  delete from public.group_members m where m.group_id = p_group_id and m.user_id = p_target;
  insert into app_private.group_member_removals (group_id, user_id) values (p_group_id, p_target)
    on conflict (group_id, user_id) do update set removed_at = now();
end
$$;

create or replace function public.request_group_ownership_transfer(p_group_id uuid, p_to_user uuid) returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := app_private.require_user();
  gname text;
  offer uuid;
begin
  select g.name into gname from public.groups g where g.id = p_group_id and g.created_by = uid for update;
  if not found then
    raise exception 'Only the group''s owner hands it on' using errcode = '42501';
  end if;
  if p_to_user is null or p_to_user = uid or not app_private.is_group_member(p_group_id, p_to_user) then
    raise exception 'That person is not another member of this group' using errcode = '22023';
  end if;
  if exists (select 1 from public.group_ownership_transfers t where t.group_id = p_group_id and t.status = 'pending') then
    raise exception 'An ownership offer is already open in this group' using errcode = '23505';
  end if;
  insert into public.group_ownership_transfers (group_id, from_user, to_user)
    values (p_group_id, uid, p_to_user) returning id into offer;
  perform app_private.notify_user(p_to_user, 'ownership_requested', 'Ownership offer',
    app_private.person_name(uid) || ' offered you ownership of ' || gname || '.', '/',
    'ownership_requested:' || offer::text, uid);
  return offer;
end
$$;

create or replace function public.respond_group_ownership_transfer(p_transfer_id uuid, p_accept boolean) returns void
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid := app_private.require_user();
  t public.group_ownership_transfers;
  g public.groups;
begin
  if p_accept is null then
    raise exception 'Accept or decline' using errcode = '22023';
  end if;
  select * into t from public.group_ownership_transfers x where x.id = p_transfer_id and x.to_user = uid for update;
  if not found then
    raise exception 'No such offer' using errcode = 'P0002';
  end if;
  select * into g from public.groups x where x.id = t.group_id for update;
  if t.status <> 'pending' or g.created_by is distinct from t.from_user
     or not app_private.is_group_member(t.group_id, uid) then
    raise exception 'This offer is no longer open' using errcode = '22023';
  end if;
  update public.group_ownership_transfers x
     set status = case when p_accept then 'accepted' else 'declined' end, answered_at = now()
   where x.id = t.id;
  if p_accept then
    update public.groups x set created_by = uid where x.id = t.group_id;
  end if;
  perform app_private.notify_user(t.from_user, case when p_accept then 'ownership_accepted' else 'ownership_declined' end,
    case when p_accept then 'Ownership accepted' else 'Ownership declined' end,
    app_private.person_name(uid) || case when p_accept then ' accepted' else ' declined' end
      || ' ownership of ' || g.name || '.', '/',
    (case when p_accept then 'ownership_accepted:' else 'ownership_declined:' end) || t.id::text, uid);
end
$$;

revoke all on function public.create_group(uuid, text, text), public.get_group_invite(uuid),
  public.join_group_by_invite(uuid, text), public.group_stats(uuid), public.remove_group_member(uuid, uuid),
  public.request_group_ownership_transfer(uuid, uuid), public.respond_group_ownership_transfer(uuid, boolean)
  from public, anon;
grant execute on function public.create_group(uuid, text, text), public.get_group_invite(uuid),
  public.join_group_by_invite(uuid, text), public.group_stats(uuid), public.remove_group_member(uuid, uuid),
  public.request_group_ownership_transfer(uuid, uuid), public.respond_group_ownership_transfer(uuid, boolean)
  to authenticated;
revoke all on function app_private.is_scheduled_on(text, date, date), app_private.local_today(text, timestamptz)
  from public;

-- A block ends the shared groups: the blocked person leaves each group both are in, or the blocker does
-- when the blocked person owns it; open offers between them or of either in those groups go too.
create or replace function app_private.block_cleanup_groups(p_blocker uuid, p_target uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  g record;
begin
  for g in select x.id, x.created_by from public.groups x
            where app_private.is_group_member(x.id, p_blocker) and app_private.is_group_member(x.id, p_target)
            for update loop
    delete from public.group_ownership_transfers t
     where t.group_id = g.id and t.status = 'pending'
       and (t.from_user in (p_blocker, p_target) or t.to_user in (p_blocker, p_target));
    delete from public.group_members m
     where m.group_id = g.id and m.user_id = case when g.created_by = p_target then p_blocker else p_target end;
  end loop;
end
$$;
revoke all on function app_private.block_cleanup_groups(uuid, uuid) from public;

-- The invite mail's checks and its record, in one step: the sender a member of the invite's group, at
-- most 10 mails an hour per sender and 3 a day per address. Answers the group's name. Run by the
-- server's worker role for a signed-in sender; the mail itself goes out from the server.
create or replace function app_private.group_invite_mail(p_sender uuid, p_invite uuid, p_address text)
returns table (group_name text, sender_name text)
language plpgsql security definer set search_path = '' as $$
declare
  gid uuid;
  gname text;
  addr text := lower(p_address);
begin
  select i.group_id, g.name into gid, gname
    from public.group_invites i join public.groups g on g.id = i.group_id where i.id = p_invite;
  if gid is null or not app_private.is_group_member(gid, p_sender) then
    raise exception 'No such invite in your groups' using errcode = 'P0002';
  end if;
  -- One sender's mails are counted one at a time, so two at once cannot both pass the limit.
  perform pg_advisory_xact_lock(hashtextextended('group_invite_mail:' || p_sender::text, 0));
  perform pg_advisory_xact_lock(hashtextextended('group_invite_mail:' || addr, 0));
  if (select count(*) from app_private.group_invite_mails m
       where m.sender = p_sender and m.sent_at > now() - interval '1 hour') >= 10
     or (select count(*) from app_private.group_invite_mails m
          where m.address = addr and m.sent_at > now() - interval '1 day') >= 3 then
    raise exception 'Too many invite mails' using errcode = 'P0429';
  end if;
  insert into app_private.group_invite_mails (sender, address) values (p_sender, addr);
  return query select gname, app_private.person_name(p_sender);
end
$$;
revoke all on function app_private.group_invite_mail(uuid, uuid, text) from public;
grant execute on function app_private.group_invite_mail(uuid, uuid, text) to vantry_worker;
