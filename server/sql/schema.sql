-- The schema as the migrations in this folder leave it. Generated: do not edit; after changing
-- a migration run: bash scripts/schema-sql.sh
--
-- PostgreSQL database dump
--

--
-- Name: app_private; Type: SCHEMA; Schema: -; Owner: -
--

CREATE SCHEMA app_private;

--
-- Name: auth; Type: SCHEMA; Schema: -; Owner: -
--

CREATE SCHEMA auth;

--
-- Name: realtime; Type: SCHEMA; Schema: -; Owner: -
--

CREATE SCHEMA realtime;

--
-- Name: storage; Type: SCHEMA; Schema: -; Owner: -
--

CREATE SCHEMA storage;

--
-- Name: after_block(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.after_block(p_blocker uuid, p_target uuid) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  perform app_private.block_cleanup_friends(p_blocker, p_target);
  perform app_private.block_cleanup_lists(p_blocker, p_target);
  perform app_private.block_cleanup_groups(p_blocker, p_target);
  perform app_private.block_cleanup_chat(p_blocker, p_target);
end
$$;

--
-- Name: FUNCTION after_block(p_blocker uuid, p_target uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.after_block(p_blocker uuid, p_target uuid) IS 'Runs each feature''s clean-up after a block.';

--
-- Name: announce_schema_change(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.announce_schema_change() RETURNS event_trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION announce_schema_change(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.announce_schema_change() IS 'Announces a schema change on channel vantry_schema, so every instance reads its schema cache again.';

--
-- Name: block_cleanup_chat(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.block_cleanup_chat(p_blocker uuid, p_target uuid) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$ begin end $$;

--
-- Name: FUNCTION block_cleanup_chat(p_blocker uuid, p_target uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.block_cleanup_chat(p_blocker uuid, p_target uuid) IS 'The chat''s clean-up after a block: nothing, since who takes part is read live.';

--
-- Name: block_cleanup_friends(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.block_cleanup_friends(p_blocker uuid, p_target uuid) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  delete from public.friendships f
   where (f.user_id = p_blocker and f.friend_id = p_target) or (f.user_id = p_target and f.friend_id = p_blocker);
  delete from app_private.friend_requests r
   where r.status = 'pending'
     and ((r.sender_id = p_blocker and r.target_id = p_target) or (r.sender_id = p_target and r.target_id = p_blocker));
end
$$;

--
-- Name: FUNCTION block_cleanup_friends(p_blocker uuid, p_target uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.block_cleanup_friends(p_blocker uuid, p_target uuid) IS 'A block ends the friendship and the pending requests, both ways.';

--
-- Name: block_cleanup_groups(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.block_cleanup_groups(p_blocker uuid, p_target uuid) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  g record;
  leaver uuid;
begin
  for g in select x.id, x.created_by from public.groups x
            where app_private.is_group_member(x.id, p_blocker) and app_private.is_group_member(x.id, p_target)
            for update loop
    leaver := case when g.created_by = p_target then p_blocker else p_target end;
    delete from public.group_ownership_transfers t
     where t.group_id = g.id and t.status = 'pending'
       and (t.from_user in (p_blocker, p_target) or t.to_user in (p_blocker, p_target));
    delete from public.group_members m where m.group_id = g.id and m.user_id = leaver;
    insert into app_private.group_member_removals (group_id, user_id) values (g.id, leaver)
      on conflict (group_id, user_id) do update set removed_at = now();
  end loop;
end
$$;

--
-- Name: FUNCTION block_cleanup_groups(p_blocker uuid, p_target uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.block_cleanup_groups(p_blocker uuid, p_target uuid) IS 'A block ends the groups the two shared for one of them, with open offers between them.';

--
-- Name: block_cleanup_lists(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.block_cleanup_lists(p_blocker uuid, p_target uuid) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  delete from public.list_shares
   where (owner_id = p_blocker and shared_with_id = p_target) or (owner_id = p_target and shared_with_id = p_blocker);
  insert into app_private.list_share_removals (owner_id, list_type, list_key, user_id)
  select distinct i.owner_id, i.list_type, i.list_key, case when i.owner_id = p_blocker then p_target else p_blocker end
    from public.list_share_invites i where i.owner_id in (p_blocker, p_target)
  on conflict (owner_id, list_type, list_key, user_id) do update set removed_at = now();
end
$$;

--
-- Name: FUNCTION block_cleanup_lists(p_blocker uuid, p_target uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.block_cleanup_lists(p_blocker uuid, p_target uuid) IS 'A block ends every list share between the two, both ways, noted as removals.';

--
-- Name: can_edit_tasks(uuid, text, uuid, uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.can_edit_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  return p_user is not null and p_user <> p_owner
     and app_private.covering_share(p_owner, p_category, p_trip, p_event, p_user) = 'edit';
end
$$;

--
-- Name: FUNCTION can_edit_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.can_edit_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid) IS 'Whether the caller may add or delete an owner''s task through an edit share.';

--
-- Name: can_read_tasks(uuid, text, uuid, uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.can_read_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  return p_user is not null and p_user <> p_owner
     and (exists (select 1 from public.list_shares s
                   where s.owner_id = p_owner and s.shared_with_id = p_user
                     and ((s.list_type = 'category' and s.list_key = p_category)
                       or (s.list_type = 'trip' and s.list_key = p_trip::text)
                       or (s.list_type = 'event' and s.list_key = p_event::text)))
          or (p_category is not null
              and exists (select 1 from public.profiles p
                           where p.id = p_owner and jsonb_typeof(p.public_lists) = 'array'
                             and p.public_lists @> jsonb_build_array(jsonb_build_object('type', 'category', 'key', p_category)))))
     and not exists (select 1 from public.blocked_users b
                      where (b.blocker_id = p_owner and b.blocked_id = p_user) or (b.blocker_id = p_user and b.blocked_id = p_owner));
end
$$;

--
-- Name: FUNCTION can_read_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.can_read_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid) IS 'The read rule for another user''s tasks: under a covering share, or a kind on the owner''s public lists.';

--
-- Name: change_stamp_for(text, uuid, text[], text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.change_stamp_for(tbl text, rid uuid, fields text[], at text) RETURNS void
    LANGUAGE sql
    SET search_path TO ''
    AS $$
  select pg_catalog.set_config('vantry.change_stamp',
           case when rid is null then '' else pg_catalog.jsonb_build_object('table', tbl, 'id', rid, 'fields', fields, 'at', at)::text end,
           true)
$$;

--
-- Name: FUNCTION change_stamp_for(tbl text, rid uuid, fields text[], at text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.change_stamp_for(tbl text, rid uuid, fields text[], at text) IS 'Sets, for this transaction, the field times the next update of one row is to carry.';

--
-- Name: change_time_before(jsonb, text, text, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.change_time_before(times jsonb, field text, at text, horizon text) RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path TO ''
    AS $$
  select coalesce((select t from (select case when jsonb_typeof(times) = 'object' then times ->> field end) s(t)
                    where left(t, 15) collate "C" <= horizon collate "C"), '') collate "C" < at collate "C"
$$;

--
-- Name: FUNCTION change_time_before(times jsonb, field text, at text, horizon text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.change_time_before(times jsonb, field text, at text, horizon text) IS 'Whether a field''s last applied change is older than the given time, unknown, or stamped beyond the horizon.';

--
-- Name: change_time_horizon(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.change_time_horizon() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select lpad(((extract(epoch from now()) * 1000)::bigint
               + coalesce((select s.lead_ms from app_private.change_time_settings s), 300000))::text, 15, '0')
$$;

--
-- Name: FUNCTION change_time_horizon(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.change_time_horizon() IS 'The latest believable change time: the server''s clock plus the allowed lead.';

--
-- Name: change_time_mark(jsonb, text[], text, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.change_time_mark(times jsonb, fields text[], at text, horizon text) RETURNS jsonb
    LANGUAGE sql STABLE
    SET search_path TO ''
    AS $$
  select coalesce(pg_catalog.jsonb_object_agg(k, v), '{}') from (
    select e.key as k, e.value as v
      from pg_catalog.jsonb_each(case when pg_catalog.jsonb_typeof(times) = 'object' then times else '{}' end) e
     where e.key <> all (fields)
       and pg_catalog.jsonb_typeof(e.value) = 'string'
       and (e.value #>> '{}') collate "C" >= pg_catalog.lpad(((extract(epoch from pg_catalog.now()) - 60 * 86400) * 1000)::bigint::text, 15, '0') collate "C"
       and pg_catalog.left(e.value #>> '{}', 15) collate "C" <= horizon collate "C"
    union all
    select f, pg_catalog.to_jsonb(at) from pg_catalog.unnest(fields) f
  ) s
$$;

--
-- Name: FUNCTION change_time_mark(times jsonb, fields text[], at text, horizon text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.change_time_mark(times jsonb, fields text[], at text, horizon text) IS 'Field times with the given fields set to a time; entries past the replay window or beyond the horizon are dropped.';

--
-- Name: mail_outbox; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.mail_outbox (
    id bigint NOT NULL,
    to_address text NOT NULL,
    subject text NOT NULL,
    body text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    claimed_at timestamp with time zone,
    sent_at timestamp with time zone,
    attempts integer DEFAULT 0 NOT NULL,
    last_error text,
    html text DEFAULT ''::text NOT NULL,
    link text DEFAULT ''::text NOT NULL
);

--
-- Name: TABLE mail_outbox; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.mail_outbox IS 'Mail waiting for the server''s sender, claimed so that no two servers send one, tried again after a failure.';

--
-- Name: claim_mail(integer); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.claim_mail(p_limit integer) RETURNS SETOF app_private.mail_outbox
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  return query
    update app_private.mail_outbox m
       set claimed_at = now(), attempts = m.attempts + 1
     where m.id in (select o.id from app_private.mail_outbox o
                     where o.sent_at is null and o.attempts < 5
                       and (o.claimed_at is null or o.claimed_at < now() - interval '5 minutes')
                     order by o.id
                     limit greatest(coalesce(p_limit, 10), 0)
                     for update skip locked)
    returning m.*;
end
$$;

--
-- Name: FUNCTION claim_mail(p_limit integer); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.claim_mail(p_limit integer) IS 'Claims mail for one drain of the sender; a claim that lapsed may be claimed again.';

--
-- Name: claim_pushes(integer); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.claim_pushes(p_limit integer) RETURNS TABLE(notification_id uuid, subscription_id uuid, endpoint text, p256dh text, auth text, title text, body text, url text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  delete from app_private.push_deliveries d
   where d.created_at < now() - interval '1 day' or d.attempts >= 5;
  return query
  with picked as (
    select d.notification_id, d.subscription_id from app_private.push_deliveries d
     where d.claimed_at is null or d.claimed_at < now() - interval '5 minutes'
     order by d.created_at
     limit greatest(coalesce(p_limit, 0), 0)
     for update skip locked
  ), claimed as (
    update app_private.push_deliveries d set claimed_at = now(), attempts = d.attempts + 1
      from picked p
     where d.notification_id = p.notification_id and d.subscription_id = p.subscription_id
    returning d.notification_id, d.subscription_id
  )
  select c.notification_id, c.subscription_id, s.endpoint, s.p256dh, s.auth, n.title, n.body, n.url
    from claimed c
    join public.push_subscriptions s on s.id = c.subscription_id
    join public.notifications n on n.id = c.notification_id;
end
$$;

--
-- Name: FUNCTION claim_pushes(p_limit integer); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.claim_pushes(p_limit integer) IS 'Claims pushes for one round of the sender, dropping those too old or tried too often.';

--
-- Name: conversation_member_ids(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.conversation_member_ids(cid uuid) RETURNS TABLE(user_id uuid)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select m.user_id
    from app_private.conversations c join public.group_members m on m.group_id = c.group_id
   where c.id = cid and c.kind = 'group'
  union
  select x.u
    from app_private.conversations c
    cross join lateral (select c.list_owner as u
                        union select s.shared_with_id from public.list_shares s
                               where s.owner_id = c.list_owner and s.list_type = c.list_type and s.list_key = c.list_key) x
   where c.id = cid and c.kind = 'list'
  union
  select x.u
    from app_private.conversations c cross join lateral (values (c.user_lo), (c.user_hi)) x (u)
   where c.id = cid and c.kind = 'friend'
$$;

--
-- Name: FUNCTION conversation_member_ids(cid uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.conversation_member_ids(cid uuid) IS 'The participants of a conversation, for its message notices.';

--
-- Name: conversation_people(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.conversation_people(cid uuid) RETURNS TABLE(user_id uuid, name text)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select m.user_id, coalesce(nullif(btrim(m.nickname), ''), app_private.display_name(m.user_id))
    from app_private.conversations c join public.group_members m on m.group_id = c.group_id
   where c.id = cid and c.kind = 'group'
  union
  select x.u, app_private.display_name(x.u)
    from app_private.conversations c
    cross join lateral (select c.list_owner as u
                        union select s.shared_with_id from public.list_shares s
                               where s.owner_id = c.list_owner and s.list_type = c.list_type and s.list_key = c.list_key) x
   where c.id = cid and c.kind = 'list'
  union
  select x.u, app_private.display_name(x.u)
    from app_private.conversations c cross join lateral (values (c.user_lo), (c.user_hi)) x (u)
   where c.id = cid and c.kind = 'friend'
$$;

--
-- Name: FUNCTION conversation_people(cid uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.conversation_people(cid uuid) IS 'Each participant''s name in a conversation.';

--
-- Name: covering_share(uuid, text, uuid, uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.covering_share(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid) RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  return (
    select s.permission from public.list_shares s
     where p_user is not null and s.owner_id = p_owner and s.shared_with_id = p_user
       and ((s.list_type = 'category' and s.list_key = p_category)
         or (s.list_type = 'trip' and s.list_key = p_trip::text)
         or (s.list_type = 'event' and s.list_key = p_event::text))
       and not app_private.is_blocked_pair(p_owner, p_user)
     order by s.permission = 'edit' desc
     limit 1);
end
$$;

--
-- Name: FUNCTION covering_share(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.covering_share(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid) IS 'The caller''s share of the owner''s list that holds a task with these list columns, if any.';

--
-- Name: date_key_hash(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.date_key_hash(p_key text) RETURNS integer
    LANGUAGE plpgsql IMMUTABLE
    SET search_path TO ''
    AS $$
declare
  h int := 0;
begin
  for i in 1 .. length(p_key) loop
    h := (h * 31 + ascii(substr(p_key, i, 1))) % 997;
  end loop;
  return h;
end
$$;

--
-- Name: FUNCTION date_key_hash(p_key text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.date_key_hash(p_key text) IS 'The hash of a date key that picks the day''s quote, as the app computes it.';

--
-- Name: delete_event_tasks(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.delete_event_tasks() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  delete from public.tasks t using gone g where t.user_id = g.user_id and t.event_id = g.id;
  return null;
end
$$;

--
-- Name: FUNCTION delete_event_tasks(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.delete_event_tasks() IS 'A deleted event takes the tasks of its list with it.';

--
-- Name: delete_trip_tasks(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.delete_trip_tasks() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  delete from public.tasks t using gone g where t.user_id = g.user_id and t.trip_id = g.id;
  return null;
end
$$;

--
-- Name: FUNCTION delete_trip_tasks(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.delete_trip_tasks() IS 'A deleted trip takes the tasks of its list with it.';

--
-- Name: display_name(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.display_name(u uuid) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select coalesce((select coalesce(nullif(btrim(p.name), ''), p.username) from public.profiles p where p.id = u), '')
$$;

--
-- Name: FUNCTION display_name(u uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.display_name(u uuid) IS 'How a person is named to others: the profile name, else the user name, else empty.';

--
-- Name: drop_container_list(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.drop_container_list() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  kind text := case tg_table_name when 'trips' then 'trip' else 'event' end;
begin
  delete from public.list_shares where owner_id = old.user_id and list_type = kind and list_key = old.id::text;
  delete from public.list_share_invites where owner_id = old.user_id and list_type = kind and list_key = old.id::text;
  delete from app_private.list_share_removals where owner_id = old.user_id and list_type = kind and list_key = old.id::text;
  return null;
end
$$;

--
-- Name: FUNCTION drop_container_list(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.drop_container_list() IS 'A trip or event that goes takes its list''s shares, invites and removal notes with it.';

--
-- Name: finish_mail(bigint, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.finish_mail(p_id bigint, p_error text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  if p_error is null then
    update app_private.mail_outbox set sent_at = now(), last_error = null where id = p_id;
  else
    update app_private.mail_outbox set claimed_at = now(), last_error = left(p_error, 2000) where id = p_id;
  end if;
end
$$;

--
-- Name: FUNCTION finish_mail(p_id bigint, p_error text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.finish_mail(p_id bigint, p_error text) IS 'Marks a claimed mail sent, or keeps its error for a later try.';

--
-- Name: finish_push(uuid, uuid, text, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.finish_push(p_notification uuid, p_subscription uuid, p_outcome text, p_error text DEFAULT NULL::text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  if p_outcome = 'sent' then
    delete from app_private.push_deliveries
     where notification_id = p_notification and subscription_id = p_subscription;
  elsif p_outcome = 'gone' then
    delete from public.push_subscriptions where id = p_subscription;
  elsif p_outcome = 'failed' then
    update app_private.push_deliveries set last_error = left(p_error, 500)
     where notification_id = p_notification and subscription_id = p_subscription;
  else
    raise exception 'unknown push outcome %', p_outcome using errcode = '22023';
  end if;
end
$$;

--
-- Name: FUNCTION finish_push(p_notification uuid, p_subscription uuid, p_outcome text, p_error text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.finish_push(p_notification uuid, p_subscription uuid, p_outcome text, p_error text) IS 'Records how a push went: sent, gone (the subscription goes too), or failed to be tried again.';

--
-- Name: friend_invites_set_owner_name(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.friend_invites_set_owner_name() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  new.owner_name := coalesce((select nullif(btrim(p.name), '') from public.profiles p where p.id = new.owner_id),
                             'Someone');
  return new;
end
$$;

--
-- Name: FUNCTION friend_invites_set_owner_name(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.friend_invites_set_owner_name() IS 'An invite carries its owner''s name as it was when the link was made.';

--
-- Name: friend_request_notice_ok(uuid, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.friend_request_notice_ok(p_request_id uuid, p_kind text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select auth.uid() is not null and auth.aal_ok() and exists (
    select 1 from app_private.friend_requests r
     where r.id = p_request_id
       and ((p_kind = 'requested' and r.sender_id = auth.uid())
         or (p_kind = 'accepted' and r.target_id = auth.uid() and r.status = 'accepted')))
$$;

--
-- Name: FUNCTION friend_request_notice_ok(p_request_id uuid, p_kind text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.friend_request_notice_ok(p_request_id uuid, p_kind text) IS 'Whether the caller sent or accepted a request, for the friend-request notice route.';

--
-- Name: friends_lock_pair(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.friends_lock_pair(a uuid, b uuid) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select pg_catalog.pg_advisory_xact_lock(
    pg_catalog.hashtextextended('friends:' || least(a, b)::text || ':' || greatest(a, b)::text, 0))
$$;

--
-- Name: FUNCTION friends_lock_pair(a uuid, b uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.friends_lock_pair(a uuid, b uuid) IS 'One lock for both directions of a pair, so crossing requests and answers take turns.';

--
-- Name: friends_profile_is_public(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.friends_profile_is_public(p_owner uuid, p_viewer uuid) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select exists (select 1 from public.profiles p
                  where p.id = p_owner and p.discoverable is true and p.username is not null)
     and not app_private.is_blocked_pair(p_owner, p_viewer)
$$;

--
-- Name: FUNCTION friends_profile_is_public(p_owner uuid, p_viewer uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.friends_profile_is_public(p_owner uuid, p_viewer uuid) IS 'Whether a viewer may see an owner''s public profile and lists.';

--
-- Name: friends_request(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.friends_request(p_sender uuid, p_target uuid) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  request_id uuid;
  sender_name text;
begin
  if p_target is null then
    raise exception 'Choose someone to send the request to' using errcode = '22023';
  end if;
  if p_target = p_sender then
    raise exception 'You can''t send a friend request to yourself' using errcode = '22023';
  end if;
  if not exists (select 1 from auth.users u where u.id = p_target) then
    raise exception 'That person could not be found' using errcode = 'P0002';
  end if;
  if app_private.is_blocked_pair(p_sender, p_target) then
    return null;
  end if;
  perform app_private.friends_lock_pair(p_sender, p_target);
  if exists (select 1 from public.friendships f where f.user_id = p_sender and f.friend_id = p_target) then
    return null;
  end if;
  if exists (select 1 from app_private.friend_requests r
              where r.sender_id = p_target and r.target_id = p_sender and r.status = 'pending') then
    return null;
  end if;
  select r.id into request_id from app_private.friend_requests r
   where r.sender_id = p_sender and r.target_id = p_target and r.status = 'pending';
  if found then
    return request_id;
  end if;
  insert into app_private.friend_requests (sender_id, target_id) values (p_sender, p_target)
    returning id into request_id;
  sender_name := coalesce(nullif(app_private.display_name(p_sender), ''), 'Someone');
  perform app_private.notify_user(p_target, 'friend_request', 'New friend request',
                                  sender_name || ' wants to be friends.', '/', 'friend_request:' || request_id,
                                  p_sender);
  return request_id;
end
$$;

--
-- Name: FUNCTION friends_request(p_sender uuid, p_target uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.friends_request(p_sender uuid, p_target uuid) IS 'Makes a friend request unless they are friends, the target asked first, or the pair is blocked.';

--
-- Name: give_back_rate(text, text, integer); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.give_back_rate(p_kind text, p_key text, p_window_s integer) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
  update app_private.rate_counts set hits = hits - 1
  where kind = p_kind and key = p_key and hits > 0
    and window_start = to_timestamp(floor(extract(epoch from clock_timestamp()) / p_window_s) * p_window_s);
$$;

--
-- Name: FUNCTION give_back_rate(p_kind text, p_key text, p_window_s integer); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.give_back_rate(p_kind text, p_key text, p_window_s integer) IS 'Gives back a hit for work that then did not happen.';

--
-- Name: group_events_notify(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.group_events_notify() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION group_events_notify(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.group_events_notify() IS 'Tells a group''s other members of a new event.';

--
-- Name: group_events_trim(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.group_events_trim() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
  new.name := btrim(new.name);
  return new;
end
$$;

--
-- Name: FUNCTION group_events_trim(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.group_events_trim() IS 'Trims a group event''s name as the forms do.';

--
-- Name: group_invite_mail(uuid, uuid, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.group_invite_mail(p_sender uuid, p_invite uuid, p_address text) RETURNS TABLE(group_name text, sender_name text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION group_invite_mail(p_sender uuid, p_invite uuid, p_address text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.group_invite_mail(p_sender uuid, p_invite uuid, p_address text) IS 'Checks and records an invite mail within its limits, and answers the group''s name.';

--
-- Name: group_invites_fill(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.group_invites_fill() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  select g.name into new.group_name from public.groups g where g.id = new.group_id;
  new.group_name := coalesce(new.group_name, '');
  return new;
end
$$;

--
-- Name: FUNCTION group_invites_fill(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.group_invites_fill() IS 'An invite carries the group''s name as it is when the invite is made.';

--
-- Name: group_members_after_delete(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.group_members_after_delete() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION group_members_after_delete(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.group_members_after_delete() IS 'A membership that ends takes its open offers with it, hands an owner''s group on, and removes an empty group.';

--
-- Name: is_blocked_pair(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_blocked_pair(a uuid, b uuid) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  return a is not null and b is not null and exists (
    select 1 from public.blocked_users
     where (blocker_id = a and blocked_id = b) or (blocker_id = b and blocked_id = a));
end
$$;

--
-- Name: FUNCTION is_blocked_pair(a uuid, b uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.is_blocked_pair(a uuid, b uuid) IS 'Whether either of two people blocked the other.';

--
-- Name: is_conversation_participant(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_conversation_participant(cid uuid, u uuid) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  c app_private.conversations;
begin
  if u is null then
    return false;
  end if;
  select * into c from app_private.conversations where id = cid;
  if not found then
    return false;
  end if;
  if c.kind = 'group' then
    return exists (select 1 from public.group_members m where m.group_id = c.group_id and m.user_id = u);
  elsif c.kind = 'list' then
    return coalesce(c.list_owner = u, false)
        or exists (select 1 from public.list_shares s
                    where s.owner_id = c.list_owner and s.list_type = c.list_type
                      and s.list_key = c.list_key and s.shared_with_id = u);
  end if;
  return coalesce(u in (c.user_lo, c.user_hi), false)
     and exists (select 1 from public.friendships f where f.user_id = c.user_lo and f.friend_id = c.user_hi)
     and exists (select 1 from public.friendships f where f.user_id = c.user_hi and f.friend_id = c.user_lo)
     and not app_private.is_blocked_pair(c.user_lo, c.user_hi);
end
$$;

--
-- Name: FUNCTION is_conversation_participant(cid uuid, u uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.is_conversation_participant(cid uuid, u uuid) IS 'The one rule of who takes part in a conversation, read live from memberships, shares and friendships.';

--
-- Name: is_group_member(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_group_member(g uuid, u uuid) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  return exists (select 1 from public.group_members m where m.group_id = g and m.user_id = u);
end
$$;

--
-- Name: FUNCTION is_group_member(g uuid, u uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.is_group_member(g uuid, u uuid) IS 'Whether a person is in a group, for the row rules.';

--
-- Name: is_group_owner(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_group_owner(g uuid, u uuid) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select exists (select 1 from public.groups x where x.id = g and x.created_by = u)
$$;

--
-- Name: FUNCTION is_group_owner(g uuid, u uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.is_group_owner(g uuid, u uuid) IS 'Whether a person owns a group, for the row rules.';

--
-- Name: is_message_sender(uuid, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_message_sender(p_message uuid, p_user uuid) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select exists (select 1 from public.messages m where m.id = p_message and m.sender_id = p_user)
$$;

--
-- Name: FUNCTION is_message_sender(p_message uuid, p_user uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.is_message_sender(p_message uuid, p_user uuid) IS 'Whether a message is the caller''s own, for the new-message notice route.';

--
-- Name: is_scheduled_on(text, date, date); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.is_scheduled_on(p_frequency text, p_start date, d date) RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION is_scheduled_on(p_frequency text, p_start date, d date); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.is_scheduled_on(p_frequency text, p_start date, d date) IS 'The planner''s recurrence rule: whether a task of this frequency and start falls on a day.';

--
-- Name: uid(); Type: FUNCTION; Schema: auth; Owner: -
--

CREATE FUNCTION auth.uid() RETURNS uuid
    LANGUAGE sql STABLE
    AS $$
  select nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

--
-- Name: FUNCTION uid(); Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON FUNCTION auth.uid() IS 'The signed-in caller''s user id from the request''s claims; null for anon.';

--
-- Name: list_share_invites; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.list_share_invites (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    owner_id uuid DEFAULT auth.uid() NOT NULL,
    owner_name text DEFAULT 'Someone'::text NOT NULL,
    list_type text NOT NULL,
    list_key text NOT NULL,
    list_name text NOT NULL,
    permission text DEFAULT 'view'::text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT list_share_invites_list_key_check CHECK (((char_length(list_key) >= 1) AND (char_length(list_key) <= 100))),
    CONSTRAINT list_share_invites_list_name_check CHECK (((char_length(list_name) >= 1) AND (char_length(list_name) <= 100))),
    CONSTRAINT list_share_invites_list_type_check CHECK ((list_type = ANY (ARRAY['category'::text, 'trip'::text, 'event'::text]))),
    CONSTRAINT list_share_invites_permission_check CHECK ((permission = ANY (ARRAY['view'::text, 'edit'::text])))
);

--
-- Name: TABLE list_share_invites; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.list_share_invites IS 'An invite link to one of an owner''s lists with a permission, read and accepted only through the procedures.';

--
-- Name: list_invite_open(public.list_share_invites, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.list_invite_open(i public.list_share_invites, p_user uuid) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select not app_private.is_blocked_pair(i.owner_id, p_user)
     and not exists (select 1 from app_private.list_share_removals r
                      where r.owner_id = i.owner_id and r.list_type = i.list_type and r.list_key = i.list_key
                        and r.user_id = p_user and r.removed_at >= i.created_at)
$$;

--
-- Name: FUNCTION list_invite_open(i public.list_share_invites, p_user uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.list_invite_open(i public.list_share_invites, p_user uuid) IS 'Whether an invite still lets a person in: not across a blocked pair, not after a removal.';

--
-- Name: local_today(text, timestamp with time zone); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.local_today(p_zone text, p_now timestamp with time zone) RETURNS date
    LANGUAGE plpgsql STABLE
    SET search_path TO ''
    AS $$
begin
  return (p_now at time zone coalesce(nullif(btrim(p_zone), ''), 'UTC'))::date;
exception when others then
  return (p_now at time zone 'UTC')::date;
end
$$;

--
-- Name: FUNCTION local_today(p_zone text, p_now timestamp with time zone); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.local_today(p_zone text, p_now timestamp with time zone) IS 'Today''s date in a person''s time zone, UTC when unset or unknown.';

--
-- Name: may_attach(text, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.may_attach(p_name text, u uuid) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $_$
declare
  parts text[] := string_to_array(p_name, '/');
begin
  if u is null or cardinality(parts) <> 3 or parts[3] !~ '^[A-Za-z0-9._-]{1,255}$'
     or parts[1] !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
     or parts[2] <> u::text then
    return false;
  end if;
  return app_private.is_conversation_participant(parts[1]::uuid, u);
end
$_$;

--
-- Name: FUNCTION may_attach(p_name text, u uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.may_attach(p_name text, u uuid) IS 'Whether an attachment''s name is the caller''s own folder in a conversation they are part of.';

--
-- Name: member_figures(uuid, date); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.member_figures(p_user uuid, today date, OUT completions_week integer, OUT active_today boolean, OUT current_streak integer, OUT grace_used boolean, OUT total_completed_ever integer) RETURNS record
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION member_figures(p_user uuid, today date, OUT completions_week integer, OUT active_today boolean, OUT current_streak integer, OUT grace_used boolean, OUT total_completed_ever integer); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.member_figures(p_user uuid, today date, OUT completions_week integer, OUT active_today boolean, OUT current_streak integer, OUT grace_used boolean, OUT total_completed_ever integer) IS 'A person''s planner figures on their own day: completions of the week, today''s, the streak and the total.';

--
-- Name: message_notice_text(text, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.message_notice_text(p_kind text, p_body text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path TO ''
    AS $$
  select coalesce(case p_kind when 'attachment' then 'Sent a file' else left(p_body, 140) end, '')
$$;

--
-- Name: FUNCTION message_notice_text(p_kind text, p_body text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.message_notice_text(p_kind text, p_body text) IS 'The text a message''s notice carries.';

--
-- Name: message_notices_deleted(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.message_notices_deleted() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  delete from app_private.push_deliveries d
   using public.notifications n, gone_rows g
   where n.kind = 'message' and n.dedupe_key = 'message:' || g.id::text
     and d.notification_id = n.id and d.claimed_at is null;
  update public.notifications n
     set body = ''
    from gone_rows g
   where n.kind = 'message' and n.dedupe_key = 'message:' || g.id::text and n.body <> '';
  return null;
end
$$;

--
-- Name: FUNCTION message_notices_deleted(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.message_notices_deleted() IS 'A deleted message clears its notices'' text and drops pushes not yet sent.';

--
-- Name: message_notices_edited(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.message_notices_edited() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  update public.notifications n
     set body = app_private.message_notice_text(a.kind, a.body)
    from changed_rows a
   where n.kind = 'message' and n.dedupe_key = 'message:' || a.id::text
     and n.body is distinct from app_private.message_notice_text(a.kind, a.body);
  return null;
end
$$;

--
-- Name: FUNCTION message_notices_edited(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.message_notices_edited() IS 'An edited message rewrites its notices'' text.';

--
-- Name: messages; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.messages (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    conversation_id uuid NOT NULL,
    sender_id uuid DEFAULT auth.uid() NOT NULL,
    body text NOT NULL,
    kind text DEFAULT 'text'::text NOT NULL,
    list_invite_id uuid,
    attachment_url text,
    sticker_id text,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    edited_at timestamp with time zone,
    CONSTRAINT messages_attachment CHECK ((((kind = 'attachment'::text) = (attachment_url IS NOT NULL)) AND ((attachment_url IS NULL) OR (attachment_url ~ (((('^https?://[^/?#[:space:]]+/storage/v1/object/public/chat-attachments/'::text || (conversation_id)::text) || '/'::text) || (sender_id)::text) || '/[A-Za-z0-9._-]+$'::text))))),
    CONSTRAINT messages_body_check CHECK (((char_length(body) >= 1) AND (char_length(body) <= 4000))),
    CONSTRAINT messages_kind_check CHECK ((kind = ANY (ARRAY['text'::text, 'list_invite'::text, 'attachment'::text, 'sticker'::text]))),
    CONSTRAINT messages_list_invite CHECK (((list_invite_id IS NULL) OR (kind = 'list_invite'::text))),
    CONSTRAINT messages_sticker CHECK ((((kind = 'sticker'::text) = (sticker_id IS NOT NULL)) AND ((sticker_id IS NULL) OR ((sticker_id = body) AND (sticker_id = ANY (ARRAY['🔥'::text, '❤️'::text, '👍'::text, '🎉'::text, '😂'::text, '🙌'::text, '✨'::text, '💯'::text, '👀'::text, '🥂'::text]))))))
);

--
-- Name: TABLE messages; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.messages IS 'The messages of a conversation, read and written by its participants.';

--
-- Name: message_readers(public.messages); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.message_readers(m public.messages) RETURNS uuid[]
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  -- Everyone in a blocked pair with the sender, either way round.
  blocked uuid[] := array(select case when b.blocker_id = m.sender_id then b.blocked_id else b.blocker_id end
                            from public.blocked_users b
                           where b.blocker_id = m.sender_id or b.blocked_id = m.sender_id);
begin
  return (
    select coalesce(array_agg(p.u), '{}')
      from (select g.user_id as u
              from app_private.conversations c join public.group_members g on g.group_id = c.group_id
             where c.id = m.conversation_id and c.kind = 'group'
            union all
            select c.list_owner from app_private.conversations c where c.id = m.conversation_id and c.kind = 'list'
            union all
            select s.shared_with_id
              from app_private.conversations c
              join public.list_shares s on s.owner_id = c.list_owner and s.list_type = c.list_type and s.list_key = c.list_key
             where c.id = m.conversation_id and c.kind = 'list'
            union all
            select x.u
              from app_private.conversations c cross join lateral (values (c.user_lo), (c.user_hi)) x (u)
             where c.id = m.conversation_id and c.kind not in ('group', 'list')
               and exists (select from public.friendships f where f.user_id = c.user_lo and f.friend_id = c.user_hi)
               and exists (select from public.friendships f where f.user_id = c.user_hi and f.friend_id = c.user_lo)
               and not app_private.is_blocked_pair(c.user_lo, c.user_hi)) p
     where p.u is not null and p.u <> all (blocked));
end
$$;

--
-- Name: FUNCTION message_readers(m public.messages); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.message_readers(m public.messages) IS 'Everyone who may read a message, as one set, for the change feed.';

--
-- Name: messages_notify(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.messages_notify() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  sender_name text := coalesce(nullif(app_private.display_name(new.sender_id), ''), 'Someone');
  summary text := coalesce(case new.kind when 'attachment' then 'Sent a file' else left(new.body, 140) end, '');
  readers uuid[];
begin
  select array_agg(p.user_id) into readers
    from app_private.conversation_member_ids(new.conversation_id) p
    left join public.profiles pr on pr.id = p.user_id
   where p.user_id is not null and p.user_id <> new.sender_id
     and not exists (select 1 from public.blocked_users b
                      where (b.blocker_id = p.user_id and b.blocked_id = new.sender_id)
                         or (b.blocker_id = new.sender_id and b.blocked_id = p.user_id))
     and not coalesce(jsonb_typeof(pr.notification_prefs) = 'object' and pr.notification_prefs -> 'messages' = 'false'::jsonb,
                      false);
  if readers is null then
    return null;
  end if;
  insert into public.notifications (user_id, kind, title, body, url, dedupe_key)
  select t.user_id, 'message',
         case when t.standing = 'one' then sender_name else app_private.more_notice_title(new.sender_id) end,
         case when t.standing = 'one' then summary else app_private.more_notice_body(new.sender_id) end,
         '/',
         case when t.standing = 'one' then 'message:' || new.id::text else app_private.more_notice_key(new.sender_id) end
    from app_private.take_notices(new.sender_id, readers) t
  on conflict (user_id, dedupe_key) do nothing;
  return null;
end
$$;

--
-- Name: FUNCTION messages_notify(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.messages_notify() IS 'Tells each other participant of a new message, in the sending transaction.';

--
-- Name: messages_stamp(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.messages_stamp() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
  if tg_op = 'INSERT' then
    new.created_at := now();
    new.edited_at := null;
  else
    new.edited_at := now();
  end if;
  return new;
end
$$;

--
-- Name: FUNCTION messages_stamp(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.messages_stamp() IS 'Stamps a message''s sending and edit times by the server''s clock.';

--
-- Name: more_notice_body(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.more_notice_body(p_actor uuid) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select coalesce(nullif(app_private.display_name(p_actor), ''), 'Someone')
         || ' did more than fits in your notices this hour. Open Vantry to see it all.'
$$;

--
-- Name: FUNCTION more_notice_body(p_actor uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.more_notice_body(p_actor uuid) IS 'The text of the notice that more came from an actor this hour.';

--
-- Name: more_notice_key(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.more_notice_key(p_actor uuid) RETURNS text
    LANGUAGE sql STABLE
    SET search_path TO ''
    AS $$
  select 'more:' || p_actor::text || ':' || extract(epoch from date_trunc('hour', now()))::bigint::text
$$;

--
-- Name: FUNCTION more_notice_key(p_actor uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.more_notice_key(p_actor uuid) IS 'The dedupe key of the "more" notice of an actor in this hour.';

--
-- Name: more_notice_title(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.more_notice_title(p_actor uuid) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select 'More from ' || coalesce(nullif(app_private.display_name(p_actor), ''), 'someone')
$$;

--
-- Name: FUNCTION more_notice_title(p_actor uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.more_notice_title(p_actor uuid) IS 'The title of the notice that more came from an actor this hour.';

--
-- Name: note_list_share_removal(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.note_list_share_removal() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION note_list_share_removal(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.note_list_share_removal() IS 'Notes an owner''s removal of a recipient, so the old invites no longer let them back.';

--
-- Name: notifications_check_users(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.notifications_check_users() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION notifications_check_users(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.notifications_check_users() IS 'Checks once per inserting statement that each notice''s user exists, in place of the key''s per-row check.';

--
-- Name: notify_user(uuid, text, text, text, text, text, uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.notify_user(p_user uuid, p_kind text, p_title text, p_body text, p_url text, p_dedupe text, p_actor uuid DEFAULT NULL::uuid) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  pref_key text := case p_kind
                     when 'group_event' then 'group_events'
                     when 'message' then 'messages'
                     when 'daily_quote' then 'daily_quote'
                     when 'weekly_recap' then 'weekly_recap'
                   end;
  prefs jsonb;
  made uuid;
  standing text;
begin
  if p_user is null or p_kind is null then
    return null;
  end if;
  if app_private.is_blocked_pair(p_user, p_actor) then
    return null;
  end if;
  if pref_key is not null then
    select notification_prefs into prefs from public.profiles where id = p_user;
    if jsonb_typeof(prefs) = 'object' and prefs -> pref_key = 'false'::jsonb then
      return null;
    end if;
  end if;
  select t.standing into standing from app_private.take_notices(p_actor, array[p_user]) t;
  if standing is null then
    return null;
  elsif standing = 'more' then
    insert into public.notifications (user_id, kind, title, body, url, dedupe_key)
    values (p_user, p_kind, app_private.more_notice_title(p_actor), app_private.more_notice_body(p_actor), '/',
            app_private.more_notice_key(p_actor))
    on conflict (user_id, dedupe_key) do nothing
    returning id into made;
    return made;
  end if;
  insert into public.notifications (user_id, kind, title, body, url, dedupe_key)
  values (p_user, p_kind, coalesce(p_title, ''), coalesce(p_body, ''), coalesce(nullif(p_url, ''), '/'), p_dedupe)
  on conflict (user_id, dedupe_key) do nothing
  returning id into made;
  return made;
end
$$;

--
-- Name: FUNCTION notify_user(p_user uuid, p_kind text, p_title text, p_body text, p_url text, p_dedupe text, p_actor uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.notify_user(p_user uuid, p_kind text, p_title text, p_body text, p_url text, p_dedupe text, p_actor uuid) IS 'The one writer of notices, in the event''s own transaction; makes none when the kind is off, the pair is blocked or the event was told before.';

--
-- Name: person_name(uuid); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.person_name(u uuid) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
  select coalesce((select nullif(btrim(p.name), '') from public.profiles p where p.id = u), 'Someone')
$$;

--
-- Name: FUNCTION person_name(u uuid); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.person_name(u uuid) IS 'How a person is named in notices: the profile name, else "Someone".';

--
-- Name: push_subscription_take_endpoint(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.push_subscription_take_endpoint() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  delete from public.push_subscriptions where endpoint = new.endpoint and user_id is distinct from new.user_id;
  return new;
end
$$;

--
-- Name: FUNCTION push_subscription_take_endpoint(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.push_subscription_take_endpoint() IS 'A browser''s endpoint belongs to whoever saved it last.';

--
-- Name: push_subscription_touch(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.push_subscription_touch() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
  new.updated_at := now();
  return new;
end
$$;

--
-- Name: FUNCTION push_subscription_touch(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.push_subscription_touch() IS 'Stamps a subscription''s update time.';

--
-- Name: push_subscriptions_cap(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.push_subscriptions_cap() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  -- One user's saves are counted one at a time, so two at once cannot both stay over the cap.
  perform pg_advisory_xact_lock(hashtextextended('push_subscriptions:' || new.user_id::text, 0));
  delete from public.push_subscriptions s
   where s.user_id = new.user_id
     and s.id not in (select k.id from public.push_subscriptions k where k.user_id = new.user_id
                       order by k.id = new.id desc, k.updated_at desc, k.created_at desc, k.id desc limit 10);
  return null;
end
$$;

--
-- Name: FUNCTION push_subscriptions_cap(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.push_subscriptions_cap() IS 'Keeps a user to at most 10 subscriptions, pushing out those saved longest ago.';

--
-- Name: queue_mail(text, text, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.queue_mail(p_to text, p_subject text, p_body text) RETURNS bigint
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  return app_private.queue_mail(p_to, p_subject, p_body, '', '');
end
$$;

--
-- Name: FUNCTION queue_mail(p_to text, p_subject text, p_body text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.queue_mail(p_to text, p_subject text, p_body text) IS 'Queues one plain mail to exactly one address.';

--
-- Name: queue_mail(text, text, text, text, text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.queue_mail(p_to text, p_subject text, p_body text, p_html text, p_link text) RETURNS bigint
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
declare
  made bigint;
begin
  if p_to is null or p_to !~ '^[A-Za-z0-9.!#$%&''*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$'
     or length(p_to) > 254 then
    raise exception 'Not one mail address' using errcode = '22023';
  end if;
  insert into app_private.mail_outbox (to_address, subject, body, html, link)
  values (p_to, translate(coalesce(p_subject, ''), E'\r\n', ''), coalesce(p_body, ''), coalesce(p_html, ''),
          translate(coalesce(p_link, ''), E'\r\n', ''))
  returning id into made;
  return made;
end
$_$;

--
-- Name: FUNCTION queue_mail(p_to text, p_subject text, p_body text, p_html text, p_link text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.queue_mail(p_to text, p_subject text, p_body text, p_html text, p_link text) IS 'Queues one mail to exactly one address, with its HTML part and link.';

--
-- Name: queue_pushes(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.queue_pushes() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  insert into app_private.push_deliveries (notification_id, subscription_id)
  select n.id, s.id from inserted_rows n join public.push_subscriptions s on s.user_id = n.user_id;
  return null;
end
$$;

--
-- Name: FUNCTION queue_pushes(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.queue_pushes() IS 'Queues a push for each subscription of a new notice''s user.';

--
-- Name: quote_of_the_day(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.quote_of_the_day(p_key text) RETURNS text
    LANGUAGE sql IMMUTABLE
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION quote_of_the_day(p_key text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.quote_of_the_day(p_key text) IS 'The quote of a day, by the same rule as the app''s.';

--
-- Name: refuse_long_texts(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.refuse_long_texts() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
  fresh jsonb := to_jsonb(new);
  stored jsonb := case when tg_op = 'UPDATE' then to_jsonb(old) end;
  i int := 0;
  col text;
  longest int;
  v jsonb;
  bound text;
begin
  -- The arguments are pairs: a column (text, or a list of texts, each bounded) and its longest length.
  while i + 1 < tg_nargs loop
    col := tg_argv[i];
    longest := tg_argv[i + 1]::int;
    i := i + 2;
    v := fresh -> col;
    if v is null or jsonb_typeof(v) = 'null' or (stored is not null and v = stored -> col) then
      continue;
    end if;
    if (jsonb_typeof(v) = 'string' and char_length(v #>> '{}') > longest)
       or (jsonb_typeof(v) = 'array'
           and exists (select 1 from pg_catalog.jsonb_array_elements_text(v) e(t)
                        where char_length(e.t) > longest
                          and not coalesce(jsonb_typeof(stored -> col) = 'array' and (stored -> col) ? e.t, false))) then
      bound := tg_table_name || '_' || col || '_length';
      raise exception 'new row for relation "%" violates check constraint "%"', tg_table_name, bound
        using errcode = 'check_violation', constraint = bound, table = tg_table_name, column = col,
              detail = format(case when jsonb_typeof(v) = 'array' then 'Each of %s may be at most %s characters long.'
                                   else '%s may be at most %s characters long.' end, col, longest);
    end if;
  end loop;
  return new;
end
$$;

--
-- Name: FUNCTION refuse_long_texts(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.refuse_long_texts() IS 'Refuses a new text longer than its form allows (23514); values stored before are kept until changed.';

--
-- Name: require_user(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.require_user() RETURNS uuid
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  uid uuid := auth.uid();
begin
  if uid is null then
    raise exception 'Sign in first' using errcode = '42501';
  end if;
  if not auth.aal_ok() then
    raise exception 'This account needs its second sign-in step first' using errcode = '42501';
  end if;
  return uid;
end
$$;

--
-- Name: FUNCTION require_user(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.require_user() IS 'The signed-in caller of a procedure, or a refusal when there is none or their second factor is still due.';

--
-- Name: run_schedule(timestamp with time zone); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.run_schedule(p_now timestamp with time zone) RETURNS integer
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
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
$_$;

--
-- Name: FUNCTION run_schedule(p_now timestamp with time zone); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.run_schedule(p_now timestamp with time zone) IS 'Makes the timed notices due now: the daily quote and the weekly recap, each in the user''s own time.';

--
-- Name: set_change_time_lead(integer); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.set_change_time_lead(p_ms integer) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  if p_ms is null or p_ms not between 0 and 86400000 then
    raise exception 'the change time lead must be 0 to 86400000 ms' using errcode = '22023';
  end if;
  insert into app_private.change_time_settings (only_row, lead_ms) values (true, p_ms)
    on conflict (only_row) do update set lead_ms = excluded.lead_ms;
end
$$;

--
-- Name: FUNCTION set_change_time_lead(p_ms integer); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.set_change_time_lead(p_ms integer) IS 'Records how far ahead of the server''s clock a change time may be; set by the server at start.';

--
-- Name: set_notices_per_hour(integer); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.set_notices_per_hour(p_limit integer) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  insert into app_private.notice_settings (only_row, per_hour) values (true, p_limit)
    on conflict (only_row) do update set per_hour = excluded.per_hour;
end
$$;

--
-- Name: FUNCTION set_notices_per_hour(p_limit integer); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.set_notices_per_hour(p_limit integer) IS 'Records the hourly allowance of notices; set by the server at start.';

--
-- Name: set_support_address(text); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.set_support_address(p_address text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
begin
  -- The outbox's own rule for one address, so a bad setting stops the server's start, not a ticket.
  if p_address is null or length(p_address) > 254 or p_address !~ '^[A-Za-z0-9.!#$%&''*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$' then
    raise exception 'the support address must be one plain e-mail address' using errcode = '22023';
  end if;
  insert into app_private.support_settings (only_row, address) values (true, p_address)
    on conflict (only_row) do update set address = excluded.address;
end
$_$;

--
-- Name: FUNCTION set_support_address(p_address text); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.set_support_address(p_address text) IS 'Records where ticket mail goes; set by the server at start.';

--
-- Name: shape_shared_task(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.shape_shared_task() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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
  new.change_times := '{}';
  new.created_at := now();
  return new;
end
$$;

--
-- Name: FUNCTION shape_shared_task(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.shape_shared_task() IS 'Gives a row written into another user''s list the shape of a list item.';

--
-- Name: stamp_change_times(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.stamp_change_times() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
  s jsonb := nullif(pg_catalog.current_setting('vantry.change_stamp', true), '')::jsonb;
begin
  if s is not null and s ->> 'table' = tg_table_name and s ->> 'id' = new.id::text then
    new.change_times := app_private.change_time_mark(
      old.change_times, array(select pg_catalog.jsonb_array_elements_text(s -> 'fields')), s ->> 'at',
      app_private.change_time_horizon());
  end if;
  return new;
end
$$;

--
-- Name: FUNCTION stamp_change_times(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.stamp_change_times() IS 'Writes a row''s field times from the stamp apply_changes set, and keeps anyone else from writing them.';

--
-- Name: stamp_list_share_invite(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.stamp_list_share_invite() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  new.owner_name := coalesce((select nullif(btrim(p.name), '') from public.profiles p where p.id = new.owner_id), 'Someone');
  new.created_at := now();
  return new;
end
$$;

--
-- Name: FUNCTION stamp_list_share_invite(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.stamp_list_share_invite() IS 'Sets an invite''s owner name and time from the database.';

--
-- Name: support_ticket_fill(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.support_ticket_fill() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
begin
  new.email := (select u.email from auth.users u where u.id = new.user_id);
  new.subject := regexp_replace(translate(new.subject, E'\r\n', ''), '^[[:space:]]+|[[:space:]]+$', '', 'g');
  new.message := regexp_replace(new.message, '^[[:space:]]+|[[:space:]]+$', '', 'g');
  return new;
end
$_$;

--
-- Name: FUNCTION support_ticket_fill(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.support_ticket_fill() IS 'Gives a ticket the account''s address and trims its texts as the screen does.';

--
-- Name: support_ticket_mail(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.support_ticket_mail() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  perform app_private.queue_mail(
    (select s.address from app_private.support_settings s where s.only_row),
    'Support ticket ' || new.id::text || ': ' || new.subject,
    'Support ticket ' || new.id::text || E'\n'
      || 'From: ' || new.email || E'\n'
      || 'Account: ' || new.user_id::text || E'\n'
      || 'Received: ' || to_char(new.created_at at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS') || E' UTC\n'
      || 'Subject: ' || new.subject || E'\n\n'
      || new.message || E'\n');
  return null;
end
$$;

--
-- Name: FUNCTION support_ticket_mail(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.support_ticket_mail() IS 'Queues a ticket''s mail to support in the ticket''s own transaction.';

--
-- Name: take_notices(uuid, uuid[]); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.take_notices(p_actor uuid, p_users uuid[]) RETURNS TABLE(user_id uuid, standing text)
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
#variable_conflict use_column
declare
  lim integer := coalesce((select s.per_hour from app_private.notice_settings s), 30);
  this_hour timestamptz := date_trunc('hour', now());
begin
  if p_actor is null then
    return query select distinct u, 'one'::text from unnest(p_users) u where u is not null;
    return;
  end if;
  -- The actor's counts of earlier hours are done with.
  delete from app_private.notice_counts c where c.actor_id = p_actor and c.hour < this_hour;
  return query
    with counted as (
      insert into app_private.notice_counts as c (actor_id, user_id, hour, sent)
      select distinct p_actor, u, this_hour, 1 from unnest(p_users) u where u is not null
      on conflict (actor_id, user_id, hour) do update set sent = c.sent + 1
      returning c.user_id, c.sent)
    select x.user_id, case when x.sent <= lim then 'one' else 'more' end
      from counted x
     where x.sent <= lim + 1;
end
$$;

--
-- Name: FUNCTION take_notices(p_actor uuid, p_users uuid[]); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.take_notices(p_actor uuid, p_users uuid[]) IS 'Counts one notice from an actor to each user and says what each gets: the notice, the single "more" notice, or nothing.';

--
-- Name: take_rate(text, text, integer, integer); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.take_rate(p_kind text, p_key text, p_window_s integer, p_max integer) RETURNS integer
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
declare
  now_s double precision := extract(epoch from clock_timestamp());
  start_s double precision := floor(now_s / p_window_s) * p_window_s;
  this_window timestamptz := to_timestamp(start_s);
  current_hits int;
  previous_hits int;
begin
  if p_window_s < 1 or p_max < 0 then
    raise exception 'take_rate: window and limit must be positive';
  end if;
  insert into app_private.rate_counts (kind, key, window_start, stale_at)
    values (p_kind, p_key, this_window, to_timestamp(start_s + 2 * p_window_s))
    on conflict (kind, key, window_start) do nothing;
  select hits into current_hits from app_private.rate_counts
    where kind = p_kind and key = p_key and window_start = this_window for update;
  select hits into previous_hits from app_private.rate_counts
    where kind = p_kind and key = p_key and window_start = to_timestamp(start_s - p_window_s);
  if coalesce(previous_hits, 0) * (1 - (now_s - start_s) / p_window_s) + current_hits + 1 > p_max then
    return greatest(1, ceil(start_s + p_window_s - now_s))::int;
  end if;
  update app_private.rate_counts set hits = hits + 1
    where kind = p_kind and key = p_key and window_start = this_window;
  -- Now and then, drop rows that count for nothing any more (a bounded batch, so no caller waits long).
  if random() < 0.02 then
    delete from app_private.rate_counts where ctid in (
      select ctid from app_private.rate_counts where stale_at < clock_timestamp() limit 500);
  end if;
  return 0;
end
$$;

--
-- Name: FUNCTION take_rate(p_kind text, p_key text, p_window_s integer, p_max integer); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.take_rate(p_kind text, p_key text, p_window_s integer, p_max integer) IS 'Takes one hit of a kind for a key when that keeps within its limit, else answers the seconds to wait.';

--
-- Name: texts_within(text[], integer, integer); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.texts_within(p_texts text[], p_count integer, p_length integer) RETURNS boolean
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    SET search_path TO ''
    AS $$
  select p_texts is null
      or (coalesce(cardinality(p_texts), 0) <= p_count
          and not exists (select 1 from unnest(p_texts) t where char_length(t) > p_length))
$$;

--
-- Name: FUNCTION texts_within(p_texts text[], p_count integer, p_length integer); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.texts_within(p_texts text[], p_count integer, p_length integer) IS 'Whether a list of texts keeps to a number of entries and a length each, for the profile''s checks.';

--
-- Name: trim_completed_by(); Type: FUNCTION; Schema: app_private; Owner: -
--

CREATE FUNCTION app_private.trim_completed_by() RETURNS trigger
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
begin
  if jsonb_typeof(new.completed_by) = 'object' and new.completed_by <> '{}' then
    new.completed_by := coalesce((select jsonb_object_agg(e.key, e.value) from jsonb_each(new.completed_by) e
                                   where e.key = any (coalesce(new.completed_dates, '{}'))), '{}');
  end if;
  return new;
end
$$;

--
-- Name: FUNCTION trim_completed_by(); Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON FUNCTION app_private.trim_completed_by() IS 'A day taken out of a task''s completions takes its "done by" entry with it.';

--
-- Name: aal_ok(); Type: FUNCTION; Schema: auth; Owner: -
--

CREATE FUNCTION auth.aal_ok() RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO 'auth', 'pg_temp'
    AS $$
begin
  return coalesce(auth.jwt() ->> 'aal', 'aal1') = 'aal2'
      or not exists (select 1 from auth.mfa_factors f
                      where f.user_id = auth.uid() and f.status = 'verified');
end
$$;

--
-- Name: FUNCTION aal_ok(); Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON FUNCTION auth.aal_ok() IS 'The assurance gate of every row rule, procedure and storage rule: a user with a verified factor is served only with an aal2 token.';

--
-- Name: aal_ok_many(uuid[], jsonb[]); Type: FUNCTION; Schema: auth; Owner: -
--

CREATE FUNCTION auth.aal_ok_many(p_uids uuid[], p_claims jsonb[]) RETURNS boolean[]
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  answers boolean[];
begin
  select array_agg(coalesce(c.claims ->> 'aal', 'aal1') = 'aal2' or v.user_id is null order by c.n)
    into answers
    from unnest(p_uids, p_claims) with ordinality as c(uid, claims, n)
    left join (select distinct f.user_id from auth.mfa_factors f
                where f.status = 'verified' and f.user_id = any (p_uids)) v on v.user_id = c.uid;
  return answers;
end
$$;

--
-- Name: FUNCTION aal_ok_many(p_uids uuid[], p_claims jsonb[]); Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON FUNCTION auth.aal_ok_many(p_uids uuid[], p_claims jsonb[]) IS 'The rule of auth.aal_ok() for many readers at once, in the order given, for the change feed''s checks.';

--
-- Name: announce_session_end(); Type: FUNCTION; Schema: auth; Owner: -
--

CREATE FUNCTION auth.announce_session_end() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
begin
  if tg_op = 'DELETE' then
    perform pg_notify('vantry_session_ended', old.id::text);
  elsif old.revoked_at is null and new.revoked_at is not null then
    perform pg_notify('vantry_session_ended', new.id::text);
  end if;
  return null;
end
$$;

--
-- Name: FUNCTION announce_session_end(); Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON FUNCTION auth.announce_session_end() IS 'Announces an ended session on channel vantry_session_ended, so every instance closes the change feeds opened with its tokens.';

--
-- Name: email_key(text); Type: FUNCTION; Schema: auth; Owner: -
--

CREATE FUNCTION auth.email_key(address text) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    AS $$
  select pg_catalog.lower(address)
$$;

--
-- Name: FUNCTION email_key(address text); Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON FUNCTION auth.email_key(address text) IS 'The one rule for comparing e-mail addresses (lower case), the same as the unique index on auth.users.';

--
-- Name: jwt(); Type: FUNCTION; Schema: auth; Owner: -
--

CREATE FUNCTION auth.jwt() RETURNS jsonb
    LANGUAGE sql STABLE
    AS $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

--
-- Name: FUNCTION jwt(); Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON FUNCTION auth.jwt() IS 'The claims of the current request, set by the server for its transaction.';

--
-- Name: owner_only(regclass, name, text[]); Type: FUNCTION; Schema: auth; Owner: -
--

CREATE FUNCTION auth.owner_only(tbl regclass, owner_column name, commands text[] DEFAULT ARRAY['select'::text, 'insert'::text, 'update'::text, 'delete'::text]) RETURNS void
    LANGUAGE plpgsql
    SET search_path TO ''
    AS $$
declare
  tname text := (select c.relname from pg_catalog.pg_class c where c.oid = tbl);
  rule text := format('(select auth.aal_ok()) and %I = (select auth.uid())', owner_column);
  cmd text;
begin
  if not exists (select 1 from pg_catalog.pg_attribute a
                 where a.attrelid = tbl and a.attname = owner_column and a.attnum > 0 and not a.attisdropped) then
    raise exception 'table % has no column %', tbl, owner_column;
  end if;
  execute format('alter table %s enable row level security', tbl);
  execute format('drop policy if exists %I on %s', tname || '_assurance', tbl);
  execute format('create policy %I on %s as restrictive for all to public '
                 'using ((select auth.aal_ok())) with check ((select auth.aal_ok()))', tname || '_assurance', tbl);
  foreach cmd in array commands loop
    if cmd not in ('select', 'insert', 'update', 'delete') then
      raise exception 'owner_only: unknown command %', cmd;
    end if;
    execute format('drop policy if exists %I on %s', tname || '_' || cmd || '_own', tbl);
    execute format('create policy %I on %s for %s to authenticated %s', tname || '_' || cmd || '_own', tbl, cmd,
                   case cmd when 'insert' then format('with check (%s)', rule)
                            when 'update' then format('using (%s) with check (%s)', rule, rule)
                            else format('using (%s)', rule) end);
  end loop;
end
$$;

--
-- Name: FUNCTION owner_only(tbl regclass, owner_column name, commands text[]); Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON FUNCTION auth.owner_only(tbl regclass, owner_column name, commands text[]) IS 'Gives a table its owner-only row rules: the assurance gate and, per command, access to the rows whose owner column is the caller.';

--
-- Name: require_open_session(uuid, uuid); Type: FUNCTION; Schema: auth; Owner: -
--

CREATE FUNCTION auth.require_open_session(sid uuid, uid uuid) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  if not exists (select 1 from auth.sessions s
                 where s.id = sid and s.user_id = uid and s.revoked_at is null
                   and (s.not_after is null or s.not_after > now())) then
    raise exception 'the session has ended' using errcode = 'VS401';
  end if;
  return true;
end
$$;

--
-- Name: FUNCTION require_open_session(sid uuid, uid uuid); Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON FUNCTION auth.require_open_session(sid uuid, uid uuid) IS 'Fails unless the caller''s session is still open, so a request sent in one round trip stops at once.';

--
-- Name: role(); Type: FUNCTION; Schema: auth; Owner: -
--

CREATE FUNCTION auth.role() RETURNS text
    LANGUAGE sql STABLE
    AS $$
  select coalesce(auth.jwt() ->> 'role', 'anon')
$$;

--
-- Name: FUNCTION role(); Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON FUNCTION auth.role() IS 'The role named by the request''s claims; anon when none.';

--
-- Name: session_standing(uuid, uuid, text); Type: FUNCTION; Schema: auth; Owner: -
--

CREATE FUNCTION auth.session_standing(sid uuid, uid uuid, token_aal text) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  perform auth.require_open_session(sid, uid);
  return coalesce(token_aal, 'aal1') = 'aal2'
      or not exists (select 1 from auth.mfa_factors f where f.user_id = uid and f.status = 'verified');
end
$$;

--
-- Name: FUNCTION session_standing(sid uuid, uid uuid, token_aal text); Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON FUNCTION auth.session_standing(sid uuid, uid uuid, token_aal text) IS 'A session''s standing outside a request transaction: raises VS401 when it ended, else whether the token''s level is enough.';

--
-- Name: accept_list_share_invite(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.accept_list_share_invite(p_invite_id uuid) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION accept_list_share_invite(p_invite_id uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.accept_list_share_invite(p_invite_id uuid) IS 'Makes or refreshes the caller''s share of an invite''s list.';

--
-- Name: apply_changes(jsonb); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.apply_changes(changes jsonb) RETURNS jsonb
    LANGUAGE plpgsql
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $_$
declare
  uid uuid := auth.uid();
  c jsonb;
  results jsonb := '[]';
  tbl text;
  kind text;
  rid uuid;
  cid uuid;
  col text;
  cols text[];
  typ regtype;
  n bigint;
  status text;
  stamp text;
  at text;
  timed boolean;
  times jsonb;
  fresh text[];
  field text;
  horizon text := app_private.change_time_horizon();
  now_ms bigint := (extract(epoch from now()) * 1000)::bigint;
  i integer := 0;
begin
  if uid is null then
    raise exception 'sign in first' using errcode = '42501';
  end if;
  if changes is null or jsonb_typeof(changes) <> 'array' then
    raise exception 'changes must be a list' using errcode = '22023';
  end if;
  -- Ids of changes applied long ago are forgotten; nothing replays that late.
  delete from public.applied_changes where user_id = uid and applied_at < now() - interval '60 days';

  for c in select value from jsonb_array_elements(changes) loop
    status := 'ok';
    i := i + 1;
    begin
      if jsonb_typeof(c) <> 'object' then
        raise exception 'a change must be an object' using errcode = '22023';
      end if;
      cid := (c ->> 'change')::uuid;
      tbl := c ->> 'table';
      kind := c ->> 'kind';
      rid := (c ->> 'id')::uuid;
      if cid is null or rid is null then
        raise exception 'a change needs its own id and a row id' using errcode = '22023';
      end if;
      at := c ->> 'at';
      -- A time that cannot be read, or is further ahead of this clock than the lead allows, is not
      -- believed: the change is taken at its arrival, in batch order, so it still lands.
      if at is not null and (at !~ '^[0-9]{15}-[0-9]{4}-[0-9a-z]{1,36}$' or left(at, 15) collate "C" > horizon collate "C") then
        at := lpad((now_ms + i / 10000)::text, 15, '0') || '-' || lpad((i % 10000)::text, 4, '0') || '-server';
      end if;
      if tbl is null or not exists (
        select 1 from pg_attribute a join pg_class k on k.oid = a.attrelid join pg_namespace s on s.oid = k.relnamespace
        where s.nspname = 'public' and k.relname = tbl and k.relkind = 'r' and a.attname = 'id' and not a.attisdropped
          and tbl <> 'applied_changes') then
        raise exception 'unknown table %', coalesce(tbl, '(none)') using errcode = '22023';
      end if;

      -- Claimed first: a concurrent send of the same change waits here and then skips it.
      insert into public.applied_changes (user_id, change_id) values (uid, cid) on conflict do nothing;
      get diagnostics n = row_count;
      if n = 0 then
        results := results || jsonb_build_object('change', cid, 'status', 'ok');
        continue;
      end if;

      -- Only a timed change on a table that keeps field times is held to the newest-wins rule.
      timed := at is not null and exists (select 1 from pg_attribute a where a.attrelid = format('public.%I', tbl)::regclass
                                             and a.attname = 'change_times' and a.atttypid = 'jsonb'::regtype and not a.attisdropped);

      if kind in ('insert', 'update') then
        if jsonb_typeof(c -> 'values') <> 'object' then
          raise exception 'values must be an object' using errcode = '22023';
        end if;
        select array_agg(k order by k) into cols from jsonb_object_keys(c -> 'values') k;
        cols := coalesce(cols, '{}');
        foreach col in array cols loop
          if not exists (select 1 from pg_attribute a where a.attrelid = format('public.%I', tbl)::regclass
                           and a.attname = col and a.attnum > 0 and not a.attisdropped) then
            raise exception 'unknown column %', col using errcode = '22023';
          end if;
        end loop;
      end if;

      if kind = 'insert' then
        cols := array_remove(array_remove(cols, 'id'), 'change_times');
        execute format('insert into public.%1$I (id%2$s) select $2%3$s from jsonb_populate_record(null::public.%1$I, $1) r
                          on conflict (id) do nothing',
                       tbl,
                       (select coalesce(string_agg(format(', %I', x), ''), '') from unnest(cols) x),
                       (select coalesce(string_agg(format(', r.%I', x), ''), '') from unnest(cols) x))
          using c -> 'values', rid;
      elsif kind = 'update' then
        cols := array_remove(array_remove(array_remove(cols, 'id'), 'user_id'), 'change_times');
        if timed then
          -- A field changed later elsewhere keeps its value: this older change of it is acknowledged only.
          execute format('select change_times from public.%I where id = $1 for update', tbl) into times using rid;
          get diagnostics n = row_count;
          if n = 0 then
            cols := '{}';
          else
            select coalesce(array_agg(x order by x), '{}') into fresh from unnest(cols) x
              where app_private.change_time_before(times, x, at, horizon);
            if cardinality(fresh) < cardinality(cols) then status := 'stale'; end if;
            cols := fresh;
          end if;
        end if;
        stamp := '';
        if 'updated_at' <> all (cols) and exists (select 1 from pg_attribute a where a.attrelid = format('public.%I', tbl)::regclass
                                                    and a.attname = 'updated_at' and not a.attisdropped) then
          stamp := ', updated_at = now()';
        end if;
        if timed and cardinality(cols) > 0 then
          perform app_private.change_stamp_for(tbl, rid, cols, at);
        end if;
        if timed and cardinality(cols) = 0 then
          null;  -- n is the row's count from the read above
        elsif cardinality(cols) = 0 and stamp = '' then
          execute format('select count(*) from public.%I where id = $1', tbl) into n using rid;
        else
          execute format('update public.%1$I t set %2$s%3$s from jsonb_populate_record(null::public.%1$I, $1) r where t.id = $2',
                         tbl,
                         (select coalesce(string_agg(format('%I = r.%I', x, x), ', '), 'id = t.id') from unnest(cols) x),
                         stamp)
            using c -> 'values', rid;
          get diagnostics n = row_count;
          perform app_private.change_stamp_for(null, null, null, null);
        end if;
        if n = 0 then status := 'missing'; end if;
      elsif kind = 'delete' then
        execute format('delete from public.%I where id = $1', tbl) using rid;
      elsif kind in ('date_add', 'date_remove', 'count_set') then
        col := c ->> 'column';
        -- One day (or one count's key) is one field: of two operations on it, the newer one stands.
        field := col || ':' || coalesce(case when kind = 'count_set' then c ->> 'key' else c ->> 'value' end, '');
        if timed then
          execute format('select change_times from public.%I where id = $1 for update', tbl) into times using rid;
          get diagnostics n = row_count;
          if n > 0 and not app_private.change_time_before(times, field, at, horizon) then
            results := results || jsonb_build_object('change', cid, 'status', 'ok', 'stale', true);
            continue;
          end if;
        end if;
        stamp := '';
        if timed then perform app_private.change_stamp_for(tbl, rid, array[field], at); end if;
        select a.atttypid::regtype into typ from pg_attribute a
          where a.attrelid = format('public.%I', tbl)::regclass and a.attname = col and a.attnum > 0 and not a.attisdropped;
        if kind in ('date_add', 'date_remove') then
          if typ is distinct from 'text[]'::regtype or jsonb_typeof(c -> 'value') <> 'string' then
            raise exception 'a list change needs a list column and a text value' using errcode = '22023';
          end if;
          if kind = 'date_add' then
            execute format('update public.%1$I set %2$I = case when $1 = any (coalesce(%2$I, ''{}'')) then %2$I
                              else array_append(coalesce(%2$I, ''{}''), $1) end%3$s where id = $2', tbl, col, stamp)
              using c ->> 'value', rid;
          else
            execute format('update public.%1$I set %2$I = array_remove(coalesce(%2$I, ''{}''), $1)%3$s where id = $2', tbl, col, stamp)
              using c ->> 'value', rid;
          end if;
        else
          if typ is distinct from 'jsonb'::regtype or jsonb_typeof(c -> 'key') <> 'string'
             or coalesce(jsonb_typeof(c -> 'value'), 'null') not in ('number', 'null') then
            raise exception 'a count change needs a map column, a key and a number or null' using errcode = '22023';
          end if;
          execute format('update public.%1$I set %2$I = case when $3 is null or jsonb_typeof($3) = ''null''
                            then coalesce(%2$I, ''{}'') - $1
                            else jsonb_set(case when jsonb_typeof(%2$I) = ''object'' then %2$I else ''{}'' end, array[$1], $3) end%3$s
                          where id = $2', tbl, col, stamp)
            using c ->> 'key', rid, c -> 'value';
        end if;
        get diagnostics n = row_count;
        perform app_private.change_stamp_for(null, null, null, null);
        if n = 0 then status := 'missing'; end if;
      else
        raise exception 'unknown kind %', coalesce(kind, '(none)') using errcode = '22023';
      end if;

      -- A change that found no row changed nothing: it is not remembered, so a re-send says so again.
      if status = 'missing' then
        delete from public.applied_changes a where a.user_id = uid and a.change_id = cid;
      end if;
      if status = 'stale' then
        results := results || jsonb_build_object('change', cid, 'status', 'ok', 'stale', true);
      else
        results := results || jsonb_build_object('change', cid, 'status', status);
      end if;
    exception
      when others then
        -- What may pass on a second try (a conflict with another transaction, a connection, the
        -- server going down, a read-only call) fails the whole batch, so it is sent again.
        if left(sqlstate, 2) in ('08', '25', '40', '53', '57', '58', '72', 'XX') or sqlstate in ('55P03', '55006') then
          raise;
        end if;
        -- Anything else is about this change: it alone is refused, the rest of the batch applies.
        results := results || jsonb_build_object('change', c ->> 'change', 'status', 'refused', 'error', sqlerrm, 'code', sqlstate);
    end;
  end loop;
  return results;
end
$_$;

--
-- Name: FUNCTION apply_changes(changes jsonb); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.apply_changes(changes jsonb) IS 'The store''s one writer: applies a batch of field-level changes to the caller''s rows, each change once, under the caller''s row rules.';

--
-- Name: block_user(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.block_user(p_target uuid) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  if p_target is null then
    raise exception 'No one to block' using errcode = '22004';
  end if;
  if p_target = me then
    raise exception 'You cannot block yourself' using errcode = '22023';
  end if;
  if not exists (select 1 from auth.users where id = p_target) then
    raise exception 'No such user' using errcode = 'P0002';
  end if;
  insert into public.blocked_users (blocker_id, blocked_id) values (me, p_target) on conflict do nothing;
  -- A block made before still clears what was made since (unblocking restores nothing, blocking again
  -- ends what the two built in between).
  perform app_private.after_block(me, p_target);
end
$$;

--
-- Name: FUNCTION block_user(p_target uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.block_user(p_target uuid) IS 'Blocks a person for the caller and ends what the two shared.';

--
-- Name: blocked_user_names(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.blocked_user_names() RETURNS TABLE(user_id uuid, name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select b.blocked_id, app_private.display_name(b.blocked_id)
      from public.blocked_users b
     where b.blocker_id = me
     order by b.created_at, b.blocked_id;
end
$$;

--
-- Name: FUNCTION blocked_user_names(); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.blocked_user_names() IS 'The people the caller blocked, with their names.';

--
-- Name: change_time_older(jsonb, text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.change_time_older(times jsonb, field text, at text) RETURNS boolean
    LANGUAGE sql IMMUTABLE
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
  select coalesce(case when jsonb_typeof(times) = 'object' then times ->> field end, '') collate "C" < at collate "C"
$$;

--
-- Name: FUNCTION change_time_older(times jsonb, field text, at text); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.change_time_older(times jsonb, field text, at text) IS 'Whether a field''s last applied change is older than the given time (or unknown); no longer called: apply_changes uses app_private.change_time_before.';

--
-- Name: change_time_stamp(jsonb, text[], text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.change_time_stamp(times jsonb, fields text[], at text) RETURNS jsonb
    LANGUAGE sql STABLE
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
  select coalesce(jsonb_object_agg(k, v), '{}') from (
    select e.key as k, e.value as v
      from jsonb_each(case when jsonb_typeof(times) = 'object' then times else '{}' end) e
     where e.key <> all (fields)
       and jsonb_typeof(e.value) = 'string'
       and (e.value #>> '{}') collate "C" >= lpad(((extract(epoch from now()) - 60 * 86400) * 1000)::bigint::text, 15, '0') collate "C"
    union all
    select f, to_jsonb(at) from unnest(fields) f
  ) s
$$;

--
-- Name: FUNCTION change_time_stamp(times jsonb, fields text[], at text); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.change_time_stamp(times jsonb, fields text[], at text) IS 'Field times with the given fields set to a time, old entries dropped; no longer called: apply_changes uses app_private.change_time_mark.';

--
-- Name: conversation_participant_names(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.conversation_participant_names(cid uuid) RETURNS TABLE(user_id uuid, name text, avatar_url text, avatar_choice text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  if not app_private.is_conversation_participant(cid, me) then
    raise exception 'Only participants can see who is in this chat' using errcode = '42501';
  end if;
  return query
    select p.user_id, p.name, pr.avatar_url, pr.avatar_choice
      from app_private.conversation_people(cid) p
      left join public.profiles pr on pr.id = p.user_id
     where not app_private.is_blocked_pair(p.user_id, me)
     order by p.user_id;
end
$$;

--
-- Name: FUNCTION conversation_participant_names(cid uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.conversation_participant_names(cid uuid) IS 'Who is in a conversation, with names and pictures, for its participants.';

--
-- Name: create_group(uuid, text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.create_group(p_id uuid, p_name text, p_nickname text DEFAULT ''::text) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION create_group(p_id uuid, p_name text, p_nickname text); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.create_group(p_id uuid, p_name text, p_nickname text) IS 'Makes a group with the caller as its owner and first member.';

--
-- Name: friend_profile(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.friend_profile(p_friend_id uuid) RETURNS TABLE(name text, avatar_url text, avatar_choice text, join_date date, profile_background_preset text, profile_background_url text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select app_private.display_name(p.id), coalesce(p.avatar_url, ''), p.avatar_choice, p.join_date,
           p.profile_background_preset, p.profile_background_url
      from public.profiles p
     where p.id = p_friend_id
       and exists (select 1 from public.friendships f where f.user_id = me and f.friend_id = p_friend_id)
       and not app_private.is_blocked_pair(me, p_friend_id);
end
$$;

--
-- Name: FUNCTION friend_profile(p_friend_id uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.friend_profile(p_friend_id uuid) IS 'A friend''s card, while the friendship stands.';

--
-- Name: get_friend_invite(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_friend_invite(p_id uuid) RETURNS TABLE(id uuid, owner_id uuid, owner_name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select i.id, i.owner_id, i.owner_name from public.friend_invites i
     where i.id = p_id and not app_private.is_blocked_pair(i.owner_id, me);
end
$$;

--
-- Name: FUNCTION get_friend_invite(p_id uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.get_friend_invite(p_id uuid) IS 'A friend invite link''s owner, empty across a blocked pair.';

--
-- Name: get_group_invite(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_group_invite(p_id uuid) RETURNS TABLE(id uuid, group_id uuid, group_name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  uid uuid := app_private.require_user();
begin
  if exists (select 1 from public.group_invites i where i.id = p_id and app_private.is_blocked_pair(uid, i.created_by)) then
    raise exception 'This invite cannot be used' using errcode = '42501';
  end if;
  return query
    select i.id, i.group_id, i.group_name from public.group_invites i where i.id = p_id;
end
$$;

--
-- Name: FUNCTION get_group_invite(p_id uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.get_group_invite(p_id uuid) IS 'A group invite for the caller, refused across a blocked pair.';

--
-- Name: get_list_share_invite(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_list_share_invite(p_id uuid) RETURNS SETOF public.list_share_invites
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select i.* from public.list_share_invites i
     where i.id = p_id and (i.owner_id = me or app_private.list_invite_open(i, me));
end
$$;

--
-- Name: FUNCTION get_list_share_invite(p_id uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.get_list_share_invite(p_id uuid) IS 'A list invite, for its owner or a person it still lets in.';

--
-- Name: get_or_create_friend_conversation(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_or_create_friend_conversation(p_other uuid) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
  lo uuid := least(me, p_other);
  hi uuid := greatest(me, p_other);
  made uuid;
begin
  if p_other is null or p_other = me
     or not exists (select 1 from public.friendships f where f.user_id = me and f.friend_id = p_other)
     or not exists (select 1 from public.friendships f where f.user_id = p_other and f.friend_id = me)
     or app_private.is_blocked_pair(me, p_other) then
    raise exception 'Only friends can chat' using errcode = '42501';
  end if;
  insert into app_private.conversations (kind, user_lo, user_hi) values ('friend', lo, hi) on conflict do nothing;
  select c.id into made from app_private.conversations c where c.user_lo = lo and c.user_hi = hi;
  return made;
end
$$;

--
-- Name: FUNCTION get_or_create_friend_conversation(p_other uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.get_or_create_friend_conversation(p_other uuid) IS 'The id of two friends'' conversation, made at the first call.';

--
-- Name: get_or_create_group_conversation(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_or_create_group_conversation(gid uuid) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
  made uuid;
begin
  if gid is null or not exists (select 1 from public.group_members m where m.group_id = gid and m.user_id = me) then
    raise exception 'Only members can open this group''s chat' using errcode = '42501';
  end if;
  insert into app_private.conversations (kind, group_id) values ('group', gid) on conflict do nothing;
  select c.id into made from app_private.conversations c where c.group_id = gid;
  return made;
end
$$;

--
-- Name: FUNCTION get_or_create_group_conversation(gid uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.get_or_create_group_conversation(gid uuid) IS 'The id of a group''s conversation, made at the first call.';

--
-- Name: get_or_create_list_conversation(uuid, text, text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.get_or_create_list_conversation(p_owner uuid, p_type text, p_key text, p_name text) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
  made uuid;
begin
  if p_owner is null or p_type is null or p_key is null
     or not (p_owner = me or exists (select 1 from public.list_shares s
                                       where s.owner_id = p_owner and s.list_type = p_type and s.list_key = p_key
                                         and s.shared_with_id = me)) then
    raise exception 'Only the list''s owner and the people it is shared with can open its chat' using errcode = '42501';
  end if;
  insert into app_private.conversations (kind, list_owner, list_type, list_key, list_name)
  values ('list', p_owner, p_type, p_key, left(coalesce(p_name, ''), 100))
  on conflict do nothing;
  select c.id into made from app_private.conversations c
   where c.list_owner = p_owner and c.list_type = p_type and c.list_key = p_key;
  return made;
end
$$;

--
-- Name: FUNCTION get_or_create_list_conversation(p_owner uuid, p_type text, p_key text, p_name text); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.get_or_create_list_conversation(p_owner uuid, p_type text, p_key text, p_name text) IS 'The id of a shared list''s conversation, made at the first call.';

--
-- Name: group_stats(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.group_stats(gid uuid) RETURNS TABLE(user_id uuid, name text, raw_nickname text, avatar_url text, avatar_choice text, completions_week integer, active_today boolean, current_streak integer, total_completed_ever integer, badges_visible boolean, join_date text, profile_background_preset text, profile_background_url text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION group_stats(gid uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.group_stats(gid uuid) IS 'The members of one group with the figures the group shows of each.';

--
-- Name: incoming_friend_requests(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.incoming_friend_requests() RETURNS TABLE(id uuid, name text, avatar_url text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select r.id, app_private.display_name(r.sender_id), coalesce(p.avatar_url, '')
      from app_private.friend_requests r
      left join public.profiles p on p.id = r.sender_id
     where r.target_id = me and r.status = 'pending' and not app_private.is_blocked_pair(me, r.sender_id)
     order by r.created_at desc, r.id;
end
$$;

--
-- Name: FUNCTION incoming_friend_requests(); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.incoming_friend_requests() IS 'The pending requests sent to the caller.';

--
-- Name: join_group_by_invite(uuid, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.join_group_by_invite(p_invite_id uuid, p_nickname text DEFAULT ''::text) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  uid uuid := app_private.require_user();
  inv public.group_invites;
begin
  select * into inv from public.group_invites i where i.id = p_invite_id;
  if not found then
    raise exception 'That invite does not exist' using errcode = 'P0002';
  end if;
  if app_private.is_blocked_pair(uid, inv.created_by) then
    raise exception 'This invite cannot be used' using errcode = '42501';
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

--
-- Name: FUNCTION join_group_by_invite(p_invite_id uuid, p_nickname text); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.join_group_by_invite(p_invite_id uuid, p_nickname text) IS 'Makes the caller a member of an invite''s group.';

--
-- Name: list_friends(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.list_friends() RETURNS TABLE(friend_id uuid, name text, nickname text, avatar_url text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select f.friend_id, app_private.display_name(f.friend_id), coalesce(f.nickname, ''),
           coalesce(p.avatar_url, '')
      from public.friendships f
      left join public.profiles p on p.id = f.friend_id
     where f.user_id = me and not app_private.is_blocked_pair(me, f.friend_id)
     order by lower(coalesce(nullif(f.nickname, ''), app_private.display_name(f.friend_id))), f.friend_id;
end
$$;

--
-- Name: FUNCTION list_friends(); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.list_friends() IS 'The caller''s friends with their names, nicknames and pictures.';

--
-- Name: list_participant_names(uuid, text, text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.list_participant_names(p_owner uuid, p_type text, p_key text) RETURNS TABLE(user_id uuid, name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION list_participant_names(p_owner uuid, p_type text, p_key text); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.list_participant_names(p_owner uuid, p_type text, p_key text) IS 'Who is on a list by name, for its owner and recipients only.';

--
-- Name: make_profile_for_new_user(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.make_profile_for_new_user() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'public', 'pg_temp'
    AS $$
begin
  insert into public.profiles (id) values (new.id) on conflict (id) do nothing;
  return new;
end
$$;

--
-- Name: FUNCTION make_profile_for_new_user(); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.make_profile_for_new_user() IS 'Gives every new account its profile row from the moment it exists.';

--
-- Name: outgoing_friend_requests(); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.outgoing_friend_requests() RETURNS TABLE(id uuid, name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select r.id, app_private.display_name(r.target_id)
      from app_private.friend_requests r
     where r.sender_id = me and r.status = 'pending' and not app_private.is_blocked_pair(me, r.target_id)
     order by r.created_at desc, r.id;
end
$$;

--
-- Name: FUNCTION outgoing_friend_requests(); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.outgoing_friend_requests() IS 'The pending requests the caller sent.';

--
-- Name: public_list_names(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.public_list_names(p_owner uuid) RETURNS TABLE(list_type text, list_key text, list_name text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select 'category'::text, e.key, e.key
      from (select distinct on (x.v ->> 'key') x.v ->> 'key' as key, x.n
              from public.profiles p,
                   jsonb_array_elements(case when jsonb_typeof(p.public_lists) = 'array' then p.public_lists
                                             else '[]'::jsonb end) with ordinality as x(v, n)
             where p.id = p_owner and app_private.friends_profile_is_public(p.id, me)
               and jsonb_typeof(x.v) = 'object' and x.v ->> 'type' = 'category'
               and coalesce(x.v ->> 'key', '') <> ''
             order by x.v ->> 'key', x.n) e
     order by e.n;
end
$$;

--
-- Name: FUNCTION public_list_names(p_owner uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.public_list_names(p_owner uuid) IS 'The list kinds a person made public.';

--
-- Name: public_profile(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.public_profile(p_user_id uuid) RETURNS TABLE(name text, username text, avatar_url text, avatar_choice text, join_date date, tagline text, age text, pronouns text[], gender_identity text, profile_background_preset text, profile_background_url text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  return query
    select app_private.display_name(p.id), p.username, coalesce(p.avatar_url, ''), p.avatar_choice, p.join_date,
           case when p.public_tagline then p.tagline end,
           case when p.public_age then p.age end,
           case when p.public_pronouns then coalesce(p.pronouns, '{}') end,
           case when p.public_gender_identity then p.gender_identity end,
           case when p.public_background then p.profile_background_preset end,
           case when p.public_background then p.profile_background_url end
      from public.profiles p
     where p.id = p_user_id and app_private.friends_profile_is_public(p.id, me);
end
$$;

--
-- Name: FUNCTION public_profile(p_user_id uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.public_profile(p_user_id uuid) IS 'What a person made public of their profile.';

--
-- Name: redeem_friend_invite(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.redeem_friend_invite(p_invite_id uuid) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
  owner uuid;
begin
  select i.owner_id into owner from public.friend_invites i where i.id = p_invite_id;
  if not found then
    raise exception 'That invite link doesn''t exist' using errcode = 'P0002';
  end if;
  return app_private.friends_request(me, owner);
end
$$;

--
-- Name: FUNCTION redeem_friend_invite(p_invite_id uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.redeem_friend_invite(p_invite_id uuid) IS 'A friend request to an invite link''s owner.';

--
-- Name: remove_friend(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.remove_friend(p_friend_id uuid) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
begin
  if not exists (select 1 from public.friendships f where f.user_id = me and f.friend_id = p_friend_id) then
    raise exception 'That person is not in your friends' using errcode = 'P0002';
  end if;
  perform app_private.friends_lock_pair(me, p_friend_id);
  delete from public.friendships f
   where (f.user_id = me and f.friend_id = p_friend_id) or (f.user_id = p_friend_id and f.friend_id = me);
  delete from app_private.friend_requests r
   where r.status = 'pending'
     and ((r.sender_id = me and r.target_id = p_friend_id) or (r.sender_id = p_friend_id and r.target_id = me));
end
$$;

--
-- Name: FUNCTION remove_friend(p_friend_id uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.remove_friend(p_friend_id uuid) IS 'Ends the caller''s friendship with a person, both ways.';

--
-- Name: remove_group_member(uuid, uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.remove_group_member(p_group_id uuid, p_target uuid) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION remove_group_member(p_group_id uuid, p_target uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.remove_group_member(p_group_id uuid, p_target uuid) IS 'The owner''s removal of a member, noted so old invites no longer let them back.';

--
-- Name: request_group_ownership_transfer(uuid, uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.request_group_ownership_transfer(p_group_id uuid, p_to_user uuid) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION request_group_ownership_transfer(p_group_id uuid, p_to_user uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.request_group_ownership_transfer(p_group_id uuid, p_to_user uuid) IS 'The owner''s offer to hand the group to another member.';

--
-- Name: respond_friend_request(uuid, boolean); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.respond_friend_request(p_request_id uuid, p_accept boolean) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
  sender uuid;
  my_name text;
begin
  if p_accept is null then
    raise exception 'Say whether to accept the request' using errcode = '22023';
  end if;
  select r.sender_id into sender from app_private.friend_requests r
   where r.id = p_request_id and r.target_id = me and r.status = 'pending';
  if not found then
    raise exception 'That request is no longer waiting for an answer' using errcode = 'P0002';
  end if;
  perform app_private.friends_lock_pair(me, sender);
  -- Answered meanwhile, or ended by a block while waiting for the lock.
  perform 1 from app_private.friend_requests r where r.id = p_request_id and r.status = 'pending' for update;
  if not found or app_private.is_blocked_pair(me, sender) then
    raise exception 'That request is no longer waiting for an answer' using errcode = 'P0002';
  end if;
  if not p_accept then
    update app_private.friend_requests set status = 'declined', answered_at = now() where id = p_request_id;
    return;
  end if;
  -- A request of the caller's own to the sender is settled by the same answer.
  update app_private.friend_requests set status = 'accepted', answered_at = now()
   where status = 'pending'
     and (id = p_request_id or (sender_id = me and target_id = sender));
  insert into public.friendships (user_id, friend_id) values (me, sender), (sender, me)
    on conflict (user_id, friend_id) do nothing;
  my_name := coalesce(nullif(app_private.display_name(me), ''), 'Someone');
  perform app_private.notify_user(sender, 'friend_accepted', 'Friend request accepted',
                                  my_name || ' accepted your friend request.', '/',
                                  'friend_accepted:' || p_request_id, me);
end
$$;

--
-- Name: FUNCTION respond_friend_request(p_request_id uuid, p_accept boolean); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.respond_friend_request(p_request_id uuid, p_accept boolean) IS 'The caller''s answer to a pending request; accepting makes the friendship.';

--
-- Name: respond_group_ownership_transfer(uuid, boolean); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.respond_group_ownership_transfer(p_transfer_id uuid, p_accept boolean) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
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

--
-- Name: FUNCTION respond_group_ownership_transfer(p_transfer_id uuid, p_accept boolean); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.respond_group_ownership_transfer(p_transfer_id uuid, p_accept boolean) IS 'The offered member''s answer to an ownership offer.';

--
-- Name: search_users_by_username(text); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.search_users_by_username(p_query text) RETURNS TABLE(id uuid, name text, username text, avatar_url text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO ''
    AS $$
declare
  me uuid := app_private.require_user();
  q text := btrim(coalesce(p_query, ''));
  pattern text;
begin
  -- No user name is longer than 20 characters.
  if char_length(q) < 2 or char_length(q) > 20 then
    return;
  end if;
  pattern := '%' || replace(replace(replace(q, '\', '\\'), '%', '\%'), '_', '\_') || '%';
  return query
    select p.id, app_private.display_name(p.id), p.username, coalesce(p.avatar_url, '')
      from public.profiles p
     where p.discoverable is true and p.username is not null
       and p.username ilike pattern escape '\'
       and p.id <> me and not app_private.is_blocked_pair(p.id, me)
     order by strpos(lower(p.username), lower(q)) <> 1, lower(p.username)
     limit 20;
end
$$;

--
-- Name: FUNCTION search_users_by_username(p_query text); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.search_users_by_username(p_query text) IS 'People whose user name holds the text, taken literally.';

--
-- Name: send_friend_request(uuid); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.send_friend_request(p_target uuid) RETURNS uuid
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $$
begin
  return app_private.friends_request(app_private.require_user(), p_target);
end
$$;

--
-- Name: FUNCTION send_friend_request(p_target uuid); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.send_friend_request(p_target uuid) IS 'The caller''s friend request to a person.';

--
-- Name: toggle_shared_task_complete(uuid, text, boolean); Type: FUNCTION; Schema: public; Owner: -
--

CREATE FUNCTION public.toggle_shared_task_complete(p_task_id uuid, p_date text, p_done boolean DEFAULT NULL::boolean) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO ''
    AS $_$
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
$_$;

--
-- Name: FUNCTION toggle_shared_task_complete(p_task_id uuid, p_date text, p_done boolean); Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON FUNCTION public.toggle_shared_task_complete(p_task_id uuid, p_date text, p_done boolean) IS 'A recipient''s tick of a day on a shared list''s task.';

--
-- Name: bounded(jsonb, integer); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.bounded(p_row jsonb, p_limit integer, OUT row_value jsonb, OUT trimmed boolean) RETURNS record
    LANGUAGE plpgsql IMMUTABLE
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
begin
  trimmed := p_row is not null and octet_length(p_row::text) > p_limit;
  if not trimmed then
    row_value := p_row;
    return;
  end if;
  select jsonb_object_agg(e.key, case when octet_length(e.value::text) <= 1024 then e.value
                                      when jsonb_typeof(e.value) = 'string' then to_jsonb(left(e.value #>> '{}', 256))
                                      when jsonb_typeof(e.value) = 'array' then '[]'::jsonb
                                      when jsonb_typeof(e.value) = 'object' then '{}'::jsonb
                                      else e.value end)
    into row_value
    from jsonb_each(p_row) e;
end
$$;

--
-- Name: FUNCTION bounded(p_row jsonb, p_limit integer, OUT row_value jsonb, OUT trimmed boolean); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.bounded(p_row jsonb, p_limit integer, OUT row_value jsonb, OUT trimmed boolean) IS 'A row as the log keeps it: whole up to the size limit, else cut to a stand-in marked trimmed.';

--
-- Name: capture(); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.capture() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
declare
  change_id bigint;
  cap integer;
  new_rec jsonb;
  old_rec jsonb;
  cut boolean := false;
begin
  if not realtime.listened(tg_table_schema, tg_table_name) then
    return null;
  end if;
  cap := realtime.max_change_bytes();
  if tg_op <> 'DELETE' then
    select b.row_value, b.trimmed into new_rec, cut from realtime.bounded(to_jsonb(new), cap) b;
  end if;
  if tg_op <> 'INSERT' then
    select b.row_value into old_rec from realtime.bounded(to_jsonb(old), cap) b;
  end if;
  insert into realtime.changes (schema_name, table_name, type, record, old_record, trimmed)
  values (tg_table_schema, tg_table_name, tg_op, new_rec, old_rec, cut)
  returning id into change_id;
  perform pg_notify('vantry_realtime', change_id::text);
  return null;
end
$$;

--
-- Name: FUNCTION capture(); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.capture() IS 'Logs a feed table''s row change and announces its id, when some instance listens to the table.';

--
-- Name: capture_inserts(); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.capture_inserts() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
declare
  change_id bigint;
  cap integer;
begin
  if not realtime.listened(tg_table_schema, tg_table_name) then
    return null;
  end if;
  cap := realtime.max_change_bytes();
  for change_id in
    insert into realtime.changes (schema_name, table_name, type, record, trimmed)
    select tg_table_schema, tg_table_name, 'INSERT', b.row_value, b.trimmed
      from inserted_rows n cross join lateral realtime.bounded(to_jsonb(n), cap) b
    returning id
  loop
    perform pg_notify('vantry_realtime', change_id::text);
  end loop;
  return null;
end
$$;

--
-- Name: FUNCTION capture_inserts(); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.capture_inserts() IS 'Logs the rows one statement inserted into a feed table in one pass, when some instance listens to it.';

--
-- Name: disable(regclass); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.disable(tbl regclass) RETURNS void
    LANGUAGE plpgsql
    AS $$
begin
  execute format('drop trigger if exists vantry_realtime_capture on %s', tbl);
  execute format('drop trigger if exists vantry_realtime_capture_inserts on %s', tbl);
end
$$;

--
-- Name: FUNCTION disable(tbl regclass); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.disable(tbl regclass) IS 'Takes a table off the change feed.';

--
-- Name: enable(regclass); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.enable(tbl regclass) RETURNS void
    LANGUAGE plpgsql
    AS $$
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

--
-- Name: FUNCTION enable(tbl regclass); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.enable(tbl regclass) IS 'Puts a table on the change feed.';

--
-- Name: keep_listening(uuid, text[], text[]); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.keep_listening(p_instance uuid, p_schemas text[], p_tables text[]) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
begin
  perform realtime.listen(p_instance, p_schemas, p_tables);
  delete from realtime.listeners l
   where (l.instance = p_instance
          and (l.schema_name, l.table_name) not in (select s, coalesce(t, '') from unnest(p_schemas, p_tables) x (s, t)
                                                     where s is not null))
      or l.seen_at < clock_timestamp() - interval '10 minutes';
end
$$;

--
-- Name: FUNCTION keep_listening(p_instance uuid, p_schemas text[], p_tables text[]); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.keep_listening(p_instance uuid, p_schemas text[], p_tables text[]) IS 'Renews an instance''s whole list of tables, drops its others, and clears instances long gone.';

--
-- Name: key_columns(regclass); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.key_columns(tbl regclass) RETURNS text[]
    LANGUAGE sql STABLE
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
  select coalesce(
    (select array_agg(a.attname::text order by k.ord)
       from pg_index i
       cross join lateral unnest(i.indkey) with ordinality as k(attnum, ord)
       join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum
      where i.indrelid = tbl and i.indisprimary),
    (select array['id'] from pg_attribute
      where attrelid = tbl and attname = 'id' and attnum > 0 and not attisdropped))
$$;

--
-- Name: FUNCTION key_columns(tbl regclass); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.key_columns(tbl regclass) IS 'The columns that pick out one row of a table: its primary key, else id.';

--
-- Name: key_match(regclass); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.key_match(tbl regclass) RETURNS text
    LANGUAGE sql STABLE
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $_$
  select string_agg(format('t.%1$I = r.%1$I', c), ' and ') from unnest(realtime.key_columns(tbl)) as c
$_$;

--
-- Name: FUNCTION key_match(tbl regclass); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.key_match(tbl regclass) IS 'The condition joining a table to a row of it over its key columns.';

--
-- Name: listen(uuid, text[], text[]); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.listen(p_instance uuid, p_schemas text[], p_tables text[]) RETURNS void
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
  insert into realtime.listeners (schema_name, table_name, instance, seen_at)
  select distinct s, coalesce(t, ''), p_instance, clock_timestamp() from unnest(p_schemas, p_tables) x (s, t) where s is not null
  on conflict (schema_name, table_name, instance) do update set seen_at = excluded.seen_at
$$;

--
-- Name: FUNCTION listen(p_instance uuid, p_schemas text[], p_tables text[]); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.listen(p_instance uuid, p_schemas text[], p_tables text[]) IS 'Adds tables an instance listens to.';

--
-- Name: listened(text, text); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.listened(p_schema text, p_table text) RETURNS boolean
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
  select exists (select 1 from realtime.listeners l
                  where l.schema_name = p_schema and l.table_name in (p_table, '')
                    and l.seen_at > clock_timestamp() - interval '2 minutes')
$$;

--
-- Name: FUNCTION listened(p_schema text, p_table text); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.listened(p_schema text, p_table text) IS 'Whether some instance listens to a table now.';

--
-- Name: max_change_bytes(); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.max_change_bytes() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
  select coalesce((select max_change_bytes from realtime.capture_settings), 65536)
$$;

--
-- Name: FUNCTION max_change_bytes(); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.max_change_bytes() IS 'The size limit of a change''s row in the log.';

--
-- Name: prune(interval); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.prune(keep interval) RETURNS bigint
    LANGUAGE sql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
  with gone as (delete from realtime.changes where commit_timestamp < clock_timestamp() - keep returning 1)
  select count(*) from gone
$$;

--
-- Name: FUNCTION prune(keep interval); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.prune(keep interval) IS 'Deletes logged changes older than the given age; answers how many went.';

--
-- Name: read_rule(regclass, text); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.read_rule(tbl regclass, p_role text) RETURNS text
    LANGUAGE plpgsql STABLE
    SET search_path TO 'pg_catalog'
    AS $$
declare
  rel pg_class;
  permissive text;
  restrictive text;
  rule text;
  has_null boolean;
begin
  select * into rel from pg_class where oid = tbl;
  if found and not has_any_column_privilege(p_role, tbl, 'SELECT') then
    return 'false'; -- the role may read nothing of it
  end if;
  if not found or rel.relkind <> 'r' or rel.relname = 'vantry_reader'
     or not has_table_privilege(p_role, tbl, 'SELECT')
     or exists (select 1 from pg_roles r where r.rolname = p_role and (r.rolbypassrls or r.oid = rel.relowner)) then
    return null;
  end if;
  if not rel.relrowsecurity then
    return 'true';
  end if;
  select string_agg('(' || pg_get_expr(p.polqual, p.polrelid) || ')', ' or ') filter (where p.polpermissive),
         string_agg('(' || pg_get_expr(p.polqual, p.polrelid) || ')', ' and ') filter (where not p.polpermissive),
         bool_or(p.polqual is null)
    into permissive, restrictive, has_null
    from pg_policy p
   where p.polrelid = tbl and p.polcmd in ('r', '*')
     and (0::oid = any (p.polroles) or exists (select 1 from unnest(p.polroles) r where pg_has_role(p_role, r, 'USAGE')));
  if has_null then
    return null;
  end if;
  rule := '(' || coalesce(permissive, 'false') || ')' || coalesce(' and ' || restrictive, '');
  -- "(select auth.uid())", the form that has a rule ask once per statement, is the reader's own column
  -- here; a sub-select per reader would only cost.
  rule := regexp_replace(rule, '\( SELECT auth\.(uid|jwt|role|aal_ok)\(\) AS \1\)', 'auth.\1()', 'g');
  rule := regexp_replace(rule, '\mauth\.uid\(\)', 'vantry_reader.reader_uid', 'g');
  rule := regexp_replace(rule, '\mauth\.jwt\(\)', 'vantry_reader.reader_claims', 'g');
  rule := regexp_replace(rule, '\mauth\.role\(\)', 'vantry_reader.reader_role', 'g');
  rule := regexp_replace(rule, '\mauth\.aal_ok\(\)', 'vantry_reader.reader_aal_ok', 'g');
  -- Anything else that reads the caller from the settings would see the placeholder claims.
  if rule ~* '(\mauth\.|current_setting|set_config|request\.jwt)' then
    return null;
  end if;
  return rule;
end
$$;

--
-- Name: FUNCTION read_rule(tbl regclass, p_role text); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.read_rule(tbl regclass, p_role text) IS 'A table''s read rule for a role as one condition over a row and a reader, for checking many readers in one query.';

--
-- Name: readers(bigint, boolean, text, text[], uuid[], jsonb[], boolean); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.readers(p_change bigint, p_old boolean, p_role text, p_keys text[], p_uids uuid[], p_claims jsonb[], p_whole_claims boolean) RETURNS TABLE(reader text, visible boolean)
    LANGUAGE plpgsql
    SET search_path TO 'pg_catalog'
    AS $_$
declare
  c realtime.changes;
  tbl regclass;
  rule text;
  stand_in text;
  row_readers uuid[];
  image jsonb;
  assured boolean[];
  answered text[];
  answers boolean[];
  -- Only readers whose user id is their claims' "sub" as written, or who name none, are answered.
  same_user constant text := '((r.uid is null and coalesce(r.claims ->> ''sub'', '''') = '''') or r.uid::text = r.claims ->> ''sub'')';
begin
  select * into c from realtime.changes where id = p_change;
  if not found then
    return;
  end if;
  tbl := to_regclass(format('%I.%I', c.schema_name, c.table_name));
  if tbl is null then
    return;
  end if;
  rule := realtime.read_rule(tbl, p_role);
  -- Claims cut down to "sub", "role" and "aal" answer only rules that read nothing else of them.
  if rule is null or (not p_whole_claims and rule ~ 'vantry_reader\.reader_(claims|role)') then
    return;
  end if;
  if rule ~ 'vantry_reader\.reader_aal_ok' then
    assured := auth.aal_ok_many(p_uids, p_claims);
  end if;
  select s.stand_in_rule into stand_in
    from realtime.reader_sets s where s.table_id = tbl and s.reader_role = p_role and s.read_rule = rule;
  image := case when p_old then c.old_record else coalesce(c.record, c.old_record) end;
  begin
    if not (case when p_old then realtime.stage_old(p_change)
                 else realtime.row_is_current(p_change) or realtime.stage(p_change) end) then
      execute format('select array_agg(r.key), array_agg(false) from unnest($1, $2, $3) as r(key, uid, claims) where %s',
                     same_user)
        into answered, answers using p_keys, p_uids, p_claims;
      raise sqlstate 'VR001';
    end if;
    begin
      if stand_in is not null then
        row_readers := realtime.row_readers(tbl, p_role, image);
        if row_readers is not null then
          rule := stand_in;
        end if;
      end if;
      perform set_config('request.jwt.claims', '{', true);
      perform set_config('role', p_role, true);
      execute format('select array_agg(vantry_reader.reader_key), array_agg(coalesce(%s, false)) '
                     '  from jsonb_populate_record(null::%s, $1) as %I, '
                     '       (select r.key as reader_key, r.uid as reader_uid, coalesce(r.claims ->> ''role'', ''anon'') as reader_role, '
                     '               r.claims as reader_claims, $5[r.n] as reader_aal_ok, $6 as row_readers '
                     '          from unnest($2, $3, $4) with ordinality as r(key, uid, claims, n) where %s) as vantry_reader',
                     rule, tbl, (select relname from pg_class where oid = tbl), same_user)
        into answered, answers
        using image, p_keys, p_uids, p_claims, assured, row_readers;
    exception when others then
      answered := null; -- checked one by one
    end;
    raise sqlstate 'VR001';
  exception when sqlstate 'VR001' then
    null; -- the staging and the role are undone
  end;
  return query select a.key, a.visible from unnest(answered, answers) as a(key, visible) where a.key is not null;
end
$_$;

--
-- Name: FUNCTION readers(p_change bigint, p_old boolean, p_role text, p_keys text[], p_uids uuid[], p_claims jsonb[], p_whole_claims boolean); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.readers(p_change bigint, p_old boolean, p_role text, p_keys text[], p_uids uuid[], p_claims jsonb[], p_whole_claims boolean) IS 'For the sender: which of the given readers may read a change''s row.';

--
-- Name: row_is_current(bigint); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.row_is_current(p_change bigint) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $_$
declare
  c realtime.changes;
  tbl regclass;
  matches text;
  same boolean;
begin
  select * into c from realtime.changes where id = p_change;
  if not found or c.type = 'DELETE' then
    return false;
  end if;
  tbl := to_regclass(format('%I.%I', c.schema_name, c.table_name));
  matches := case when tbl is not null then realtime.key_match(tbl) end;
  if matches is null then
    return false;
  end if;
  execute format('select to_jsonb(t) = $1 from %s t, jsonb_populate_record(null::%s, $1) r where %s', tbl, tbl, matches)
    into same using c.record;
  return coalesce(same, false);
exception when others then
  return false;
end
$_$;

--
-- Name: FUNCTION row_is_current(p_change bigint); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.row_is_current(p_change bigint) IS 'Whether the table still holds a change''s row exactly as it was then, so it needs no staging.';

--
-- Name: row_readers(regclass, text, jsonb); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.row_readers(p_tbl regclass, p_role text, p_row jsonb) RETURNS uuid[]
    LANGUAGE plpgsql STABLE SECURITY DEFINER
    SET search_path TO 'pg_catalog'
    AS $_$
declare
  fn regprocedure;
  answer uuid[];
begin
  select s.readers::regprocedure into fn from realtime.reader_sets s where s.table_id = p_tbl and s.reader_role = p_role;
  if not found then
    return null;
  end if;
  execute format('select %s(r) from jsonb_populate_record(null::%s, $1) r', fn::regproc, p_tbl) into answer using p_row;
  return answer;
end
$_$;

--
-- Name: FUNCTION row_readers(p_tbl regclass, p_role text, p_row jsonb); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.row_readers(p_tbl regclass, p_role text, p_row jsonb) IS 'The readers of a row by its table''s stand-in rule; called only by the feed''s connection.';

--
-- Name: set_max_change_bytes(integer); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.set_max_change_bytes(p_bytes integer) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $$
begin
  insert into realtime.capture_settings (only_row, max_change_bytes) values (true, p_bytes)
    on conflict (only_row) do update set max_change_bytes = excluded.max_change_bytes;
end
$$;

--
-- Name: FUNCTION set_max_change_bytes(p_bytes integer); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.set_max_change_bytes(p_bytes integer) IS 'Records the size limit of a change''s row; set by the server at start.';

--
-- Name: stage(bigint); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.stage(p_change bigint) RETURNS boolean
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $_$
declare
  c realtime.changes;
  row_value jsonb;
  tbl regclass;
  matches text;
begin
  select * into c from realtime.changes where id = p_change;
  if not found then
    return false;
  end if;
  row_value := coalesce(c.record, c.old_record);
  tbl := to_regclass(format('%I.%I', c.schema_name, c.table_name));
  if tbl is null then
    return false;
  end if;
  matches := realtime.key_match(tbl);
  if matches is null then
    return false;
  end if;
  perform set_config('session_replication_role', 'replica', true);
  execute format('delete from %s t using jsonb_populate_record(null::%s, $1) r where %s', tbl, tbl, matches)
    using row_value;
  execute format('insert into %s overriding system value select * from jsonb_populate_record(null::%s, $1)', tbl, tbl)
    using row_value;
  return true;
exception when others then
  return false;
end
$_$;

--
-- Name: FUNCTION stage(p_change bigint); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.stage(p_change bigint) IS 'For the sender''s check, in a transaction that is rolled back: puts a row back as it was at a change, so a subscriber''s own rules judge it.';

--
-- Name: stage_old(bigint); Type: FUNCTION; Schema: realtime; Owner: -
--

CREATE FUNCTION realtime.stage_old(p_change bigint) RETURNS boolean
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path TO 'pg_catalog', 'pg_temp'
    AS $_$
declare
  c realtime.changes;
  tbl regclass;
  matches text;
begin
  select * into c from realtime.changes where id = p_change;
  if not found or c.type <> 'UPDATE' or c.old_record is null then
    return false;
  end if;
  tbl := to_regclass(format('%I.%I', c.schema_name, c.table_name));
  if tbl is null then
    return false;
  end if;
  matches := realtime.key_match(tbl);
  if matches is null then
    return false;
  end if;
  perform set_config('session_replication_role', 'replica', true);
  -- The new image may carry another key: both go before the old one is put back.
  execute format('delete from %s t using jsonb_populate_record(null::%s, $1) r where %s', tbl, tbl, matches)
    using c.record;
  execute format('delete from %s t using jsonb_populate_record(null::%s, $1) r where %s', tbl, tbl, matches)
    using c.old_record;
  execute format('insert into %s overriding system value select * from jsonb_populate_record(null::%s, $1)', tbl, tbl)
    using c.old_record;
  return true;
exception when others then
  return false;
end
$_$;

--
-- Name: FUNCTION stage_old(p_change bigint); Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON FUNCTION realtime.stage_old(p_change bigint) IS 'As realtime.stage, the row as it was before an update, so one that left a subscriber''s sight reaches them as a delete.';

--
-- Name: filename(text); Type: FUNCTION; Schema: storage; Owner: -
--

CREATE FUNCTION storage.filename(name text) RETURNS text
    LANGUAGE sql IMMUTABLE
    AS $$
  select (string_to_array(name, '/'))[cardinality(string_to_array(name, '/'))]
$$;

--
-- Name: FUNCTION filename(name text); Type: COMMENT; Schema: storage; Owner: -
--

COMMENT ON FUNCTION storage.filename(name text) IS 'The last part of an object''s name.';

--
-- Name: foldername(text); Type: FUNCTION; Schema: storage; Owner: -
--

CREATE FUNCTION storage.foldername(name text) RETURNS text[]
    LANGUAGE sql IMMUTABLE
    AS $$
  select (string_to_array(name, '/'))[1:greatest(cardinality(string_to_array(name, '/')) - 1, 0)]
$$;

--
-- Name: FUNCTION foldername(name text); Type: COMMENT; Schema: storage; Owner: -
--

COMMENT ON FUNCTION storage.foldername(name text) IS 'The folder parts of an object''s name, which row rules test.';

--
-- Name: is_picture_url(text, text, uuid); Type: FUNCTION; Schema: storage; Owner: -
--

CREATE FUNCTION storage.is_picture_url(p_url text, p_bucket text, p_folder uuid) RETURNS boolean
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
    SET search_path TO ''
    AS $_$
  select p_url is null or p_url = ''
      or (p_folder is not null and p_bucket ~ '^[a-z0-9][a-z0-9_-]{0,62}$'
          and p_url ~ ('^https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?/storage/v1/object/public/'
                       || p_bucket || '/' || p_folder::text || '/[A-Za-z0-9_-][A-Za-z0-9._-]{0,254}$'))
$_$;

--
-- Name: FUNCTION is_picture_url(p_url text, p_bucket text, p_folder uuid); Type: COMMENT; Schema: storage; Owner: -
--

COMMENT ON FUNCTION storage.is_picture_url(p_url text, p_bucket text, p_folder uuid) IS 'Whether a picture address is empty or a public object of the given bucket and folder.';

--
-- Name: public_object(text, text); Type: FUNCTION; Schema: storage; Owner: -
--

CREATE FUNCTION storage.public_object(p_bucket text, p_name text) RETURNS TABLE(id uuid, content_type text, size bigint, version uuid, cache_control text, updated_at timestamp with time zone)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO 'storage', 'pg_temp'
    AS $$
  select o.id, o.content_type, o.size, o.version, o.cache_control, o.updated_at
    from storage.objects o join storage.buckets b on b.id = o.bucket_id
   where b.public and o.bucket_id = p_bucket and o.name = p_name
$$;

--
-- Name: FUNCTION public_object(p_bucket text, p_name text); Type: COMMENT; Schema: storage; Owner: -
--

COMMENT ON FUNCTION storage.public_object(p_bucket text, p_name text) IS 'An object of a public bucket, served at its public address without a token or row rules.';

--
-- Name: signed_object(text, text); Type: FUNCTION; Schema: storage; Owner: -
--

CREATE FUNCTION storage.signed_object(p_bucket text, p_name text) RETURNS TABLE(id uuid, content_type text, size bigint, version uuid, cache_control text, updated_at timestamp with time zone)
    LANGUAGE sql STABLE SECURITY DEFINER
    SET search_path TO 'storage', 'pg_temp'
    AS $$
  select o.id, o.content_type, o.size, o.version, o.cache_control, o.updated_at
    from storage.objects o where o.bucket_id = p_bucket and o.name = p_name
$$;

--
-- Name: FUNCTION signed_object(p_bucket text, p_name text); Type: COMMENT; Schema: storage; Owner: -
--

COMMENT ON FUNCTION storage.signed_object(p_bucket text, p_name text) IS 'An object served at a signed address, once the server has checked the signature.';

--
-- Name: change_time_settings; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.change_time_settings (
    only_row boolean DEFAULT true NOT NULL,
    lead_ms integer NOT NULL,
    CONSTRAINT change_time_settings_lead_ms_check CHECK (((lead_ms >= 0) AND (lead_ms <= 86400000))),
    CONSTRAINT change_time_settings_only_row_check CHECK (only_row)
);

--
-- Name: TABLE change_time_settings; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.change_time_settings IS 'One row: how far ahead of the server''s clock a change time is believed, written by the server at start.';

--
-- Name: conversations; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.conversations (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    kind text NOT NULL,
    group_id uuid,
    list_owner uuid,
    list_type text,
    list_key text,
    list_name text,
    user_lo uuid,
    user_hi uuid,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT conversations_kind_check CHECK ((kind = ANY (ARRAY['group'::text, 'list'::text, 'friend'::text]))),
    CONSTRAINT conversations_kind_columns CHECK (
CASE kind
    WHEN 'group'::text THEN ((group_id IS NOT NULL) AND (list_owner IS NULL) AND (list_type IS NULL) AND (list_key IS NULL) AND (list_name IS NULL) AND (user_lo IS NULL) AND (user_hi IS NULL))
    WHEN 'list'::text THEN ((group_id IS NULL) AND (list_owner IS NOT NULL) AND (list_type IS NOT NULL) AND (list_key IS NOT NULL) AND (user_lo IS NULL) AND (user_hi IS NULL))
    ELSE ((group_id IS NULL) AND (list_owner IS NULL) AND (list_type IS NULL) AND (list_key IS NULL) AND (list_name IS NULL) AND (user_lo IS NOT NULL) AND (user_hi IS NOT NULL) AND (user_lo < user_hi))
END)
);

--
-- Name: TABLE conversations; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.conversations IS 'The conversation of a group, a shared list or two friends; clients reach it only through the procedures.';

--
-- Name: friend_requests; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.friend_requests (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    sender_id uuid NOT NULL,
    target_id uuid NOT NULL,
    status text DEFAULT 'pending'::text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    answered_at timestamp with time zone,
    CONSTRAINT friend_requests_check CHECK ((sender_id <> target_id)),
    CONSTRAINT friend_requests_status_check CHECK ((status = ANY (ARRAY['pending'::text, 'accepted'::text, 'declined'::text])))
);

--
-- Name: TABLE friend_requests; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.friend_requests IS 'Friend requests and their answers, reached only through the procedures.';

--
-- Name: group_invite_mails; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.group_invite_mails (
    id bigint NOT NULL,
    sender uuid NOT NULL,
    address text NOT NULL,
    sent_at timestamp with time zone DEFAULT now() NOT NULL
);

--
-- Name: TABLE group_invite_mails; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.group_invite_mails IS 'Invite mails sent, for the per-sender and per-address limits.';

--
-- Name: group_invite_mails_id_seq; Type: SEQUENCE; Schema: app_private; Owner: -
--

CREATE SEQUENCE app_private.group_invite_mails_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;

--
-- Name: group_invite_mails_id_seq; Type: SEQUENCE OWNED BY; Schema: app_private; Owner: -
--

ALTER SEQUENCE app_private.group_invite_mails_id_seq OWNED BY app_private.group_invite_mails.id;

--
-- Name: group_member_removals; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.group_member_removals (
    group_id uuid NOT NULL,
    user_id uuid NOT NULL,
    removed_at timestamp with time zone DEFAULT now() NOT NULL
);

--
-- Name: TABLE group_member_removals; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.group_member_removals IS 'Who was removed from which group when: an invite made before no longer lets them back.';

--
-- Name: list_share_removals; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.list_share_removals (
    owner_id uuid NOT NULL,
    list_type text NOT NULL,
    list_key text NOT NULL,
    user_id uuid NOT NULL,
    removed_at timestamp with time zone DEFAULT now() NOT NULL
);

--
-- Name: TABLE list_share_removals; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.list_share_removals IS 'An owner''s removal of a person from a list: invites made before it no longer let them in.';

--
-- Name: mail_outbox_id_seq; Type: SEQUENCE; Schema: app_private; Owner: -
--

CREATE SEQUENCE app_private.mail_outbox_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;

--
-- Name: mail_outbox_id_seq; Type: SEQUENCE OWNED BY; Schema: app_private; Owner: -
--

ALTER SEQUENCE app_private.mail_outbox_id_seq OWNED BY app_private.mail_outbox.id;

--
-- Name: notice_counts; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.notice_counts (
    actor_id uuid NOT NULL,
    user_id uuid NOT NULL,
    hour timestamp with time zone NOT NULL,
    sent integer NOT NULL
);

--
-- Name: TABLE notice_counts; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.notice_counts IS 'Notices counted per actor, user and clock hour, for the hourly allowance.';

--
-- Name: notice_settings; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.notice_settings (
    only_row boolean DEFAULT true NOT NULL,
    per_hour integer NOT NULL,
    CONSTRAINT notice_settings_only_row_check CHECK (only_row),
    CONSTRAINT notice_settings_per_hour_check CHECK ((per_hour >= 1))
);

--
-- Name: TABLE notice_settings; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.notice_settings IS 'One row: how many notices one person may send another in an hour, written by the server at start.';

--
-- Name: push_deliveries; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.push_deliveries (
    notification_id uuid NOT NULL,
    subscription_id uuid NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    claimed_at timestamp with time zone,
    attempts integer DEFAULT 0 NOT NULL,
    last_error text
);

--
-- Name: TABLE push_deliveries; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.push_deliveries IS 'One push per notice and subscription, waiting for the server''s push sender.';

--
-- Name: rate_counts; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.rate_counts (
    kind text NOT NULL,
    key text NOT NULL,
    window_start timestamp with time zone NOT NULL,
    hits integer DEFAULT 0 NOT NULL,
    stale_at timestamp with time zone NOT NULL
);

--
-- Name: TABLE rate_counts; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.rate_counts IS 'Request counts per kind and key in windows of time, shared by every instance on the database.';

--
-- Name: support_settings; Type: TABLE; Schema: app_private; Owner: -
--

CREATE TABLE app_private.support_settings (
    only_row boolean DEFAULT true NOT NULL,
    address text NOT NULL,
    CONSTRAINT support_settings_only_row_check CHECK (only_row)
);

--
-- Name: TABLE support_settings; Type: COMMENT; Schema: app_private; Owner: -
--

COMMENT ON TABLE app_private.support_settings IS 'One row: where ticket mail goes, written by the server at start.';

--
-- Name: mfa_challenges; Type: TABLE; Schema: auth; Owner: -
--

CREATE TABLE auth.mfa_challenges (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    factor_id uuid NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    expires_at timestamp with time zone NOT NULL,
    verified_at timestamp with time zone
);

--
-- Name: TABLE mfa_challenges; Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON TABLE auth.mfa_challenges IS 'A challenge of a factor, answered once with a code before it expires.';

--
-- Name: mfa_factor_state; Type: TABLE; Schema: auth; Owner: -
--

CREATE TABLE auth.mfa_factor_state (
    factor_id uuid NOT NULL,
    last_step bigint DEFAULT 0 NOT NULL,
    failed_attempts integer DEFAULT 0 NOT NULL,
    failed_since timestamp with time zone
);

--
-- Name: TABLE mfa_factor_state; Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON TABLE auth.mfa_factor_state IS 'Per factor: the last time step accepted, so a code never works twice, and recent failures, so attempts are limited.';

--
-- Name: mfa_factors; Type: TABLE; Schema: auth; Owner: -
--

CREATE TABLE auth.mfa_factors (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    user_id uuid NOT NULL,
    friendly_name text,
    factor_type text DEFAULT 'totp'::text NOT NULL,
    status text DEFAULT 'unverified'::text NOT NULL,
    secret text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT mfa_factors_factor_type_check CHECK ((factor_type = 'totp'::text)),
    CONSTRAINT mfa_factors_status_check CHECK ((status = ANY (ARRAY['unverified'::text, 'verified'::text])))
);

--
-- Name: TABLE mfa_factors; Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON TABLE auth.mfa_factors IS 'A user''s second factors (TOTP); a verified one makes the user need an aal2 token everywhere.';

--
-- Name: one_time_tokens; Type: TABLE; Schema: auth; Owner: -
--

CREATE TABLE auth.one_time_tokens (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    user_id uuid NOT NULL,
    link_hash text NOT NULL,
    code_hash text NOT NULL,
    redirect_to text NOT NULL,
    failed_attempts integer DEFAULT 0 NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    expires_at timestamp with time zone NOT NULL,
    used_at timestamp with time zone
);

--
-- Name: TABLE one_time_tokens; Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON TABLE auth.one_time_tokens IS 'A sign-in mail: its link token and 6-digit code, both hashed, usable once until they expire.';

--
-- Name: refresh_tokens; Type: TABLE; Schema: auth; Owner: -
--

CREATE TABLE auth.refresh_tokens (
    id bigint NOT NULL,
    session_id uuid NOT NULL,
    token_hash text NOT NULL,
    spent_at timestamp with time zone,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    rotated_at timestamp with time zone
);

--
-- Name: TABLE refresh_tokens; Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON TABLE auth.refresh_tokens IS 'The refresh tokens of a session, stored hashed; each works once, and using a spent one again ends its session.';

--
-- Name: refresh_tokens_id_seq; Type: SEQUENCE; Schema: auth; Owner: -
--

CREATE SEQUENCE auth.refresh_tokens_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;

--
-- Name: refresh_tokens_id_seq; Type: SEQUENCE OWNED BY; Schema: auth; Owner: -
--

ALTER SEQUENCE auth.refresh_tokens_id_seq OWNED BY auth.refresh_tokens.id;

--
-- Name: sessions; Type: TABLE; Schema: auth; Owner: -
--

CREATE TABLE auth.sessions (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    user_id uuid NOT NULL,
    aal text DEFAULT 'aal1'::text NOT NULL,
    amr jsonb DEFAULT '[]'::jsonb NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    not_after timestamp with time zone,
    revoked_at timestamp with time zone,
    CONSTRAINT sessions_aal_check CHECK ((aal = ANY (ARRAY['aal1'::text, 'aal2'::text])))
);

--
-- Name: TABLE sessions; Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON TABLE auth.sessions IS 'A signed-in device: its assurance level (aal1, or aal2 after the second factor) and when it ended.';

--
-- Name: users; Type: TABLE; Schema: auth; Owner: -
--

CREATE TABLE auth.users (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    email text NOT NULL,
    email_confirmed_at timestamp with time zone,
    last_sign_in_at timestamp with time zone,
    raw_app_meta_data jsonb DEFAULT '{"provider": "email", "providers": ["email"]}'::jsonb NOT NULL,
    raw_user_meta_data jsonb DEFAULT '{}'::jsonb NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL
);

--
-- Name: TABLE users; Type: COMMENT; Schema: auth; Owner: -
--

COMMENT ON TABLE auth.users IS 'One account per e-mail address: the person every other row belongs to.';

--
-- Name: applied_changes; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.applied_changes (
    user_id uuid DEFAULT auth.uid() NOT NULL,
    change_id uuid NOT NULL,
    applied_at timestamp with time zone DEFAULT now() NOT NULL
);

--
-- Name: TABLE applied_changes; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.applied_changes IS 'The ids of the store''s changes applied for each user, so a batch sent again applies nothing twice.';

--
-- Name: blocked_users; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.blocked_users (
    blocker_id uuid NOT NULL,
    blocked_id uuid NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT blocked_users_not_self CHECK ((blocker_id <> blocked_id))
);

--
-- Name: TABLE blocked_users; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.blocked_users IS 'Who blocked whom; nothing of the social features reaches across a blocked pair.';

--
-- Name: books; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.books (
    id uuid NOT NULL,
    user_id uuid DEFAULT auth.uid() NOT NULL,
    title text NOT NULL,
    author text DEFAULT ''::text,
    total_pages numeric DEFAULT 0,
    current_page numeric DEFAULT 0,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    change_times jsonb DEFAULT '{}'::jsonb NOT NULL,
    CONSTRAINT books_current_page_check CHECK ((current_page >= (0)::numeric)),
    CONSTRAINT books_total_pages_check CHECK ((total_pages >= (0)::numeric))
);

--
-- Name: TABLE books; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.books IS 'The books a user is reading, with their page progress.';

--
-- Name: custom_themes; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.custom_themes (
    id uuid NOT NULL,
    user_id uuid DEFAULT auth.uid() NOT NULL,
    name text NOT NULL,
    bg_color text NOT NULL,
    bg_color2 text DEFAULT ''::text NOT NULL,
    accent text NOT NULL,
    background_image text DEFAULT ''::text NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT custom_themes_accent_rule CHECK ((accent ~ '^#[0-9A-Fa-f]{6}$'::text)),
    CONSTRAINT custom_themes_background_image_rule CHECK (storage.is_picture_url(background_image, 'avatars'::text, user_id)),
    CONSTRAINT custom_themes_bg_color2_rule CHECK (((bg_color2 = ''::text) OR (bg_color2 ~ '^#[0-9A-Fa-f]{6}$'::text))),
    CONSTRAINT custom_themes_bg_color_rule CHECK ((bg_color ~ '^#[0-9A-Fa-f]{6}$'::text)),
    CONSTRAINT custom_themes_name_check CHECK ((name <> ''::text))
);

--
-- Name: TABLE custom_themes; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.custom_themes IS 'Colour themes a user made for the app.';

--
-- Name: events; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.events (
    id uuid NOT NULL,
    user_id uuid DEFAULT auth.uid() NOT NULL,
    name text NOT NULL,
    date date,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    change_times jsonb DEFAULT '{}'::jsonb NOT NULL
);

--
-- Name: TABLE events; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.events IS 'A user''s dated events; each has its own list of tasks.';

--
-- Name: friend_invites; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.friend_invites (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    owner_id uuid DEFAULT auth.uid() NOT NULL,
    owner_name text DEFAULT 'Someone'::text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL
);

--
-- Name: TABLE friend_invites; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.friend_invites IS 'A friend invite link, carrying its owner''s name as it was when made.';

--
-- Name: friendships; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.friendships (
    user_id uuid NOT NULL,
    friend_id uuid NOT NULL,
    nickname text DEFAULT ''::text,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT friendships_check CHECK ((user_id <> friend_id)),
    CONSTRAINT friendships_nickname_check CHECK (((nickname IS NULL) OR (char_length(nickname) <= 60)))
);

--
-- Name: TABLE friendships; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.friendships IS 'One row per direction of a friendship, with the nickname one friend gives the other.';

--
-- Name: group_cheers; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.group_cheers (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    group_id uuid NOT NULL,
    from_user uuid DEFAULT auth.uid() NOT NULL,
    to_user uuid NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL
);

--
-- Name: TABLE group_cheers; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.group_cheers IS 'One member''s cheer for another in a group.';

--
-- Name: group_events; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.group_events (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    group_id uuid NOT NULL,
    created_by uuid DEFAULT auth.uid() NOT NULL,
    name text NOT NULL,
    date date NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT group_events_name_check CHECK (((char_length(name) >= 1) AND (char_length(name) <= 200)))
);

--
-- Name: TABLE group_events; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.group_events IS 'The dates of a group''s shared calendar.';

--
-- Name: group_invites; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.group_invites (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    group_id uuid NOT NULL,
    group_name text DEFAULT ''::text NOT NULL,
    created_by uuid DEFAULT auth.uid() NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL
);

--
-- Name: TABLE group_invites; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.group_invites IS 'An invite link to a group, read only through get_group_invite.';

--
-- Name: group_members; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.group_members (
    group_id uuid NOT NULL,
    user_id uuid DEFAULT auth.uid() NOT NULL,
    nickname text DEFAULT ''::text NOT NULL,
    joined_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT group_members_nickname_check CHECK ((char_length(nickname) <= 60))
);

--
-- Name: TABLE group_members; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.group_members IS 'Who is in a group, with their nickname there.';

--
-- Name: group_ownership_transfers; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.group_ownership_transfers (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    group_id uuid NOT NULL,
    from_user uuid NOT NULL,
    to_user uuid NOT NULL,
    status text DEFAULT 'pending'::text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    answered_at timestamp with time zone,
    CONSTRAINT group_ownership_transfers_status_check CHECK ((status = ANY (ARRAY['pending'::text, 'accepted'::text, 'declined'::text])))
);

--
-- Name: TABLE group_ownership_transfers; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.group_ownership_transfers IS 'An owner''s offer to hand a group to another member, and its answer.';

--
-- Name: groups; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.groups (
    id uuid NOT NULL,
    name text NOT NULL,
    created_by uuid NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT groups_name_check CHECK (((char_length(name) >= 1) AND (char_length(name) <= 100)))
);

--
-- Name: TABLE groups; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.groups IS 'Small circles of users who see each other''s weekly figures, cheer each other on and keep a shared calendar.';

--
-- Name: list_shares; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.list_shares (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    owner_id uuid NOT NULL,
    owner_name text DEFAULT ''::text NOT NULL,
    list_type text NOT NULL,
    list_key text NOT NULL,
    list_name text DEFAULT ''::text NOT NULL,
    shared_with_id uuid DEFAULT auth.uid() NOT NULL,
    permission text NOT NULL,
    invite_id uuid,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT list_shares_list_type_check CHECK ((list_type = ANY (ARRAY['category'::text, 'trip'::text, 'event'::text]))),
    CONSTRAINT list_shares_not_self CHECK ((owner_id <> shared_with_id)),
    CONSTRAINT list_shares_permission_check CHECK ((permission = ANY (ARRAY['view'::text, 'edit'::text])))
);

--
-- Name: TABLE list_shares; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.list_shares IS 'One recipient''s share of an owner''s list, with its permission.';

--
-- Name: notifications; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.notifications (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    user_id uuid DEFAULT auth.uid() NOT NULL,
    kind text NOT NULL,
    title text NOT NULL,
    body text DEFAULT ''::text NOT NULL,
    url text DEFAULT '/'::text NOT NULL,
    read boolean DEFAULT false NOT NULL,
    dedupe_key text,
    created_at timestamp with time zone DEFAULT now() NOT NULL
);

--
-- Name: TABLE notifications; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.notifications IS 'The notices in a user''s bell, each made once (by its dedupe key).';

--
-- Name: profiles; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.profiles (
    id uuid NOT NULL,
    name text,
    age text,
    pronouns text[] DEFAULT '{}'::text[],
    gender_identity text,
    family_nickname text,
    username text,
    discoverable boolean DEFAULT false,
    public_age boolean DEFAULT false,
    public_pronouns boolean DEFAULT false,
    public_gender_identity boolean DEFAULT false,
    public_tagline boolean DEFAULT false,
    public_background boolean DEFAULT false,
    badges_visible boolean DEFAULT true,
    notification_prefs jsonb DEFAULT '{}'::jsonb,
    auto_clear_completed boolean DEFAULT false,
    avatar_url text,
    avatar_choice text,
    tagline text,
    theme_id text,
    profile_background_url text,
    profile_background_preset text,
    favorite_lists jsonb DEFAULT '[]'::jsonb,
    public_lists jsonb DEFAULT '[]'::jsonb,
    categories text[] DEFAULT '{}'::text[],
    join_date date,
    timezone text,
    custom_theme jsonb,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT profiles_age_length CHECK ((char_length(age) <= 20)),
    CONSTRAINT profiles_avatar_choice_rule CHECK (((avatar_choice IS NULL) OR (avatar_choice = ANY (ARRAY['leopard'::text, 'croc'::text, 'coravel'::text, 'snake'::text, 'panther'::text, 'paw'::text])))),
    CONSTRAINT profiles_avatar_url_rule CHECK (storage.is_picture_url(avatar_url, 'avatars'::text, id)),
    CONSTRAINT profiles_gender_identity_length CHECK ((char_length(gender_identity) <= 100)),
    CONSTRAINT profiles_name_length CHECK ((char_length(name) <= 100)),
    CONSTRAINT profiles_profile_background_preset_rule CHECK (((profile_background_preset IS NULL) OR (profile_background_preset = ANY (ARRAY['suede'::text, 'cashmere'::text, 'leopard'::text, 'croc'::text, 'oxblood'::text, 'flint'::text])))),
    CONSTRAINT profiles_profile_background_url_rule CHECK (storage.is_picture_url(profile_background_url, 'avatars'::text, id)),
    CONSTRAINT profiles_pronouns_length CHECK (app_private.texts_within(pronouns, 10, 40)),
    CONSTRAINT profiles_tagline_length CHECK ((char_length(tagline) <= 200)),
    CONSTRAINT profiles_username_rule CHECK (((username IS NULL) OR (username ~ '^[a-zA-Z0-9_.]{3,20}$'::text)))
);

--
-- Name: TABLE profiles; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.profiles IS 'One row per account: the person''s own settings and what others may see of them.';

--
-- Name: push_subscriptions; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.push_subscriptions (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    user_id uuid DEFAULT auth.uid() NOT NULL,
    endpoint text NOT NULL,
    p256dh text NOT NULL,
    auth text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT push_subscriptions_auth_form CHECK ((auth ~ '^[A-Za-z0-9_-]{16,64}={0,2}$'::text)),
    CONSTRAINT push_subscriptions_endpoint_https CHECK (((endpoint ~ '^https://[^\s]+$'::text) AND (length(endpoint) <= 2048))),
    CONSTRAINT push_subscriptions_p256dh_form CHECK ((p256dh ~ '^[A-Za-z0-9_-]{40,200}={0,2}$'::text))
);

--
-- Name: TABLE push_subscriptions; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.push_subscriptions IS 'Each browser''s web push subscription, at most 10 per user.';

--
-- Name: support_tickets; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.support_tickets (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    user_id uuid DEFAULT auth.uid() NOT NULL,
    email text NOT NULL,
    subject text NOT NULL,
    message text NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT support_tickets_message_check CHECK (((char_length(message) >= 1) AND (char_length(message) <= 5000))),
    CONSTRAINT support_tickets_subject_check CHECK ((((char_length(subject) >= 1) AND (char_length(subject) <= 200)) AND (subject !~ '[\r\n]'::text)))
);

--
-- Name: TABLE support_tickets; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.support_tickets IS 'The tickets users send to support; nobody reads them back through the API.';

--
-- Name: tasks; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.tasks (
    id uuid NOT NULL,
    user_id uuid DEFAULT auth.uid() NOT NULL,
    name text NOT NULL,
    category text,
    urgency text,
    frequency text,
    start_date date,
    due_time text,
    completed_dates text[] DEFAULT '{}'::text[],
    tag text,
    workout_type text,
    exercise_type text,
    duration_min numeric,
    trip_id uuid,
    event_id uuid,
    target_count integer,
    progress jsonb DEFAULT '{}'::jsonb,
    completed_by jsonb DEFAULT '{}'::jsonb,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    change_times jsonb DEFAULT '{}'::jsonb NOT NULL
);

--
-- Name: TABLE tasks; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.tasks IS 'The planner''s tasks: recurring or one-time, with the days they were done; also the items of trip, event and shared lists.';

--
-- Name: transactions; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.transactions (
    id uuid NOT NULL,
    user_id uuid DEFAULT auth.uid() NOT NULL,
    name text NOT NULL,
    amount numeric(14,2) DEFAULT 0 NOT NULL,
    type text NOT NULL,
    category text,
    date date,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    change_times jsonb DEFAULT '{}'::jsonb NOT NULL,
    CONSTRAINT transactions_amount_check CHECK ((amount >= (0)::numeric)),
    CONSTRAINT transactions_type_check CHECK ((type = ANY (ARRAY['Income'::text, 'Expense'::text])))
);

--
-- Name: TABLE transactions; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.transactions IS 'A user''s money in and out, by category and date.';

--
-- Name: trips; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.trips (
    id uuid NOT NULL,
    user_id uuid DEFAULT auth.uid() NOT NULL,
    name text NOT NULL,
    start_date date,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    change_times jsonb DEFAULT '{}'::jsonb NOT NULL
);

--
-- Name: TABLE trips; Type: COMMENT; Schema: public; Owner: -
--

COMMENT ON TABLE public.trips IS 'A user''s trips; each has its own list of tasks.';

--
-- Name: capture_settings; Type: TABLE; Schema: realtime; Owner: -
--

CREATE TABLE realtime.capture_settings (
    only_row boolean DEFAULT true NOT NULL,
    max_change_bytes integer NOT NULL,
    CONSTRAINT capture_settings_max_change_bytes_check CHECK ((max_change_bytes >= 1024)),
    CONSTRAINT capture_settings_only_row_check CHECK (only_row)
);

--
-- Name: TABLE capture_settings; Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON TABLE realtime.capture_settings IS 'One row: the size limit of a change''s row, written by the server at start.';

--
-- Name: changes; Type: TABLE; Schema: realtime; Owner: -
--

CREATE TABLE realtime.changes (
    id bigint NOT NULL,
    schema_name text NOT NULL,
    table_name text NOT NULL,
    type text NOT NULL,
    record jsonb,
    old_record jsonb,
    commit_timestamp timestamp with time zone DEFAULT clock_timestamp() NOT NULL,
    trimmed boolean DEFAULT false NOT NULL,
    CONSTRAINT changes_type_check CHECK ((type = ANY (ARRAY['INSERT'::text, 'UPDATE'::text, 'DELETE'::text])))
);

--
-- Name: TABLE changes; Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON TABLE realtime.changes IS 'The log of row changes of feed tables, which every instance reads to send each change to the subscribers who may read it.';

--
-- Name: changes_id_seq; Type: SEQUENCE; Schema: realtime; Owner: -
--

CREATE SEQUENCE realtime.changes_id_seq
    START WITH 1
    INCREMENT BY 1
    NO MINVALUE
    NO MAXVALUE
    CACHE 1;

--
-- Name: changes_id_seq; Type: SEQUENCE OWNED BY; Schema: realtime; Owner: -
--

ALTER SEQUENCE realtime.changes_id_seq OWNED BY realtime.changes.id;

--
-- Name: listeners; Type: TABLE; Schema: realtime; Owner: -
--

CREATE TABLE realtime.listeners (
    schema_name text NOT NULL,
    table_name text NOT NULL,
    instance uuid NOT NULL,
    seen_at timestamp with time zone DEFAULT clock_timestamp() NOT NULL
);

--
-- Name: TABLE listeners; Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON TABLE realtime.listeners IS 'The tables each instance''s sockets listen to; changes of tables no one listens to are not logged.';

--
-- Name: reader_sets; Type: TABLE; Schema: realtime; Owner: -
--

CREATE TABLE realtime.reader_sets (
    table_id regclass NOT NULL,
    reader_role text NOT NULL,
    read_rule text NOT NULL,
    readers text NOT NULL,
    stand_in_rule text NOT NULL
);

--
-- Name: TABLE reader_sets; Type: COMMENT; Schema: realtime; Owner: -
--

COMMENT ON TABLE realtime.reader_sets IS 'Per table and role, a stand-in for the read rule that finds a row''s readers as one set, used while the rule is the one it was written for.';

--
-- Name: buckets; Type: TABLE; Schema: storage; Owner: -
--

CREATE TABLE storage.buckets (
    id text NOT NULL,
    name text NOT NULL,
    public boolean DEFAULT false NOT NULL,
    file_size_limit bigint,
    allowed_mime_types text[],
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT buckets_file_size_limit_check CHECK (((file_size_limit IS NULL) OR (file_size_limit > 0))),
    CONSTRAINT buckets_id_check CHECK (((id ~ '^[a-z0-9][a-z0-9_-]{0,62}$'::text) AND (id <> ALL (ARRAY['public'::text, 'sign'::text, 'authenticated'::text]))))
);

--
-- Name: TABLE buckets; Type: COMMENT; Schema: storage; Owner: -
--

COMMENT ON TABLE storage.buckets IS 'The buckets files are stored in, with their size and type limits and whether they are public.';

--
-- Name: objects; Type: TABLE; Schema: storage; Owner: -
--

CREATE TABLE storage.objects (
    id uuid DEFAULT gen_random_uuid() NOT NULL,
    bucket_id text NOT NULL,
    name text NOT NULL,
    owner uuid DEFAULT auth.uid(),
    content_type text DEFAULT 'application/octet-stream'::text NOT NULL,
    size bigint DEFAULT 0 NOT NULL,
    cache_control text,
    metadata jsonb DEFAULT '{}'::jsonb NOT NULL,
    version uuid NOT NULL,
    created_at timestamp with time zone DEFAULT now() NOT NULL,
    updated_at timestamp with time zone DEFAULT now() NOT NULL,
    CONSTRAINT objects_name_check CHECK (((length(name) >= 1) AND (length(name) <= 1024)))
);

--
-- Name: TABLE objects; Type: COMMENT; Schema: storage; Owner: -
--

COMMENT ON TABLE storage.objects IS 'What files exist in each bucket and who owns them; row rules on it decide who may write, read or remove one.';

--
-- Name: group_invite_mails id; Type: DEFAULT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.group_invite_mails ALTER COLUMN id SET DEFAULT nextval('app_private.group_invite_mails_id_seq'::regclass);

--
-- Name: mail_outbox id; Type: DEFAULT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.mail_outbox ALTER COLUMN id SET DEFAULT nextval('app_private.mail_outbox_id_seq'::regclass);

--
-- Name: refresh_tokens id; Type: DEFAULT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.refresh_tokens ALTER COLUMN id SET DEFAULT nextval('auth.refresh_tokens_id_seq'::regclass);

--
-- Name: changes id; Type: DEFAULT; Schema: realtime; Owner: -
--

ALTER TABLE ONLY realtime.changes ALTER COLUMN id SET DEFAULT nextval('realtime.changes_id_seq'::regclass);

--
-- Name: change_time_settings change_time_settings_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.change_time_settings
    ADD CONSTRAINT change_time_settings_pkey PRIMARY KEY (only_row);

--
-- Name: conversations conversations_one_per_group; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.conversations
    ADD CONSTRAINT conversations_one_per_group UNIQUE (group_id);

--
-- Name: conversations conversations_one_per_list; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.conversations
    ADD CONSTRAINT conversations_one_per_list UNIQUE (list_owner, list_type, list_key);

--
-- Name: conversations conversations_one_per_pair; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.conversations
    ADD CONSTRAINT conversations_one_per_pair UNIQUE (user_lo, user_hi);

--
-- Name: conversations conversations_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.conversations
    ADD CONSTRAINT conversations_pkey PRIMARY KEY (id);

--
-- Name: friend_requests friend_requests_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.friend_requests
    ADD CONSTRAINT friend_requests_pkey PRIMARY KEY (id);

--
-- Name: group_invite_mails group_invite_mails_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.group_invite_mails
    ADD CONSTRAINT group_invite_mails_pkey PRIMARY KEY (id);

--
-- Name: group_member_removals group_member_removals_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.group_member_removals
    ADD CONSTRAINT group_member_removals_pkey PRIMARY KEY (group_id, user_id);

--
-- Name: list_share_removals list_share_removals_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.list_share_removals
    ADD CONSTRAINT list_share_removals_pkey PRIMARY KEY (owner_id, list_type, list_key, user_id);

--
-- Name: mail_outbox mail_outbox_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.mail_outbox
    ADD CONSTRAINT mail_outbox_pkey PRIMARY KEY (id);

--
-- Name: notice_counts notice_counts_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.notice_counts
    ADD CONSTRAINT notice_counts_pkey PRIMARY KEY (actor_id, user_id, hour);

--
-- Name: notice_settings notice_settings_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.notice_settings
    ADD CONSTRAINT notice_settings_pkey PRIMARY KEY (only_row);

--
-- Name: push_deliveries push_deliveries_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.push_deliveries
    ADD CONSTRAINT push_deliveries_pkey PRIMARY KEY (notification_id, subscription_id);

--
-- Name: rate_counts rate_counts_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.rate_counts
    ADD CONSTRAINT rate_counts_pkey PRIMARY KEY (kind, key, window_start);

--
-- Name: support_settings support_settings_pkey; Type: CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.support_settings
    ADD CONSTRAINT support_settings_pkey PRIMARY KEY (only_row);

--
-- Name: mfa_challenges mfa_challenges_pkey; Type: CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.mfa_challenges
    ADD CONSTRAINT mfa_challenges_pkey PRIMARY KEY (id);

--
-- Name: mfa_factor_state mfa_factor_state_pkey; Type: CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.mfa_factor_state
    ADD CONSTRAINT mfa_factor_state_pkey PRIMARY KEY (factor_id);

--
-- Name: mfa_factors mfa_factors_pkey; Type: CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.mfa_factors
    ADD CONSTRAINT mfa_factors_pkey PRIMARY KEY (id);

--
-- Name: one_time_tokens one_time_tokens_link_hash_key; Type: CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.one_time_tokens
    ADD CONSTRAINT one_time_tokens_link_hash_key UNIQUE (link_hash);

--
-- Name: one_time_tokens one_time_tokens_pkey; Type: CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.one_time_tokens
    ADD CONSTRAINT one_time_tokens_pkey PRIMARY KEY (id);

--
-- Name: refresh_tokens refresh_tokens_pkey; Type: CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.refresh_tokens
    ADD CONSTRAINT refresh_tokens_pkey PRIMARY KEY (id);

--
-- Name: refresh_tokens refresh_tokens_token_hash_key; Type: CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.refresh_tokens
    ADD CONSTRAINT refresh_tokens_token_hash_key UNIQUE (token_hash);

--
-- Name: sessions sessions_pkey; Type: CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.sessions
    ADD CONSTRAINT sessions_pkey PRIMARY KEY (id);

--
-- Name: users users_pkey; Type: CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.users
    ADD CONSTRAINT users_pkey PRIMARY KEY (id);

--
-- Name: applied_changes applied_changes_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.applied_changes
    ADD CONSTRAINT applied_changes_pkey PRIMARY KEY (user_id, change_id);

--
-- Name: blocked_users blocked_users_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.blocked_users
    ADD CONSTRAINT blocked_users_pkey PRIMARY KEY (blocker_id, blocked_id);

--
-- Name: books books_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.books
    ADD CONSTRAINT books_pkey PRIMARY KEY (id);

--
-- Name: custom_themes custom_themes_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.custom_themes
    ADD CONSTRAINT custom_themes_pkey PRIMARY KEY (id);

--
-- Name: events events_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.events
    ADD CONSTRAINT events_pkey PRIMARY KEY (id);

--
-- Name: friend_invites friend_invites_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.friend_invites
    ADD CONSTRAINT friend_invites_pkey PRIMARY KEY (id);

--
-- Name: friendships friendships_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.friendships
    ADD CONSTRAINT friendships_pkey PRIMARY KEY (user_id, friend_id);

--
-- Name: group_cheers group_cheers_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_cheers
    ADD CONSTRAINT group_cheers_pkey PRIMARY KEY (id);

--
-- Name: group_events group_events_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_events
    ADD CONSTRAINT group_events_pkey PRIMARY KEY (id);

--
-- Name: group_invites group_invites_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_invites
    ADD CONSTRAINT group_invites_pkey PRIMARY KEY (id);

--
-- Name: group_members group_members_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_members
    ADD CONSTRAINT group_members_pkey PRIMARY KEY (group_id, user_id);

--
-- Name: group_ownership_transfers group_ownership_transfers_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_ownership_transfers
    ADD CONSTRAINT group_ownership_transfers_pkey PRIMARY KEY (id);

--
-- Name: groups groups_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.groups
    ADD CONSTRAINT groups_pkey PRIMARY KEY (id);

--
-- Name: list_share_invites list_share_invites_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.list_share_invites
    ADD CONSTRAINT list_share_invites_pkey PRIMARY KEY (id);

--
-- Name: list_shares list_shares_one_per_list; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.list_shares
    ADD CONSTRAINT list_shares_one_per_list UNIQUE (shared_with_id, owner_id, list_type, list_key);

--
-- Name: list_shares list_shares_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.list_shares
    ADD CONSTRAINT list_shares_pkey PRIMARY KEY (id);

--
-- Name: messages messages_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.messages
    ADD CONSTRAINT messages_pkey PRIMARY KEY (id);

--
-- Name: notifications notifications_dedupe; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.notifications
    ADD CONSTRAINT notifications_dedupe UNIQUE (user_id, dedupe_key);

--
-- Name: notifications notifications_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.notifications
    ADD CONSTRAINT notifications_pkey PRIMARY KEY (id);

--
-- Name: profiles profiles_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.profiles
    ADD CONSTRAINT profiles_pkey PRIMARY KEY (id);

--
-- Name: push_subscriptions push_subscriptions_endpoint_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.push_subscriptions
    ADD CONSTRAINT push_subscriptions_endpoint_key UNIQUE (endpoint);

--
-- Name: push_subscriptions push_subscriptions_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.push_subscriptions
    ADD CONSTRAINT push_subscriptions_pkey PRIMARY KEY (id);

--
-- Name: support_tickets support_tickets_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.support_tickets
    ADD CONSTRAINT support_tickets_pkey PRIMARY KEY (id);

--
-- Name: tasks tasks_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.tasks
    ADD CONSTRAINT tasks_pkey PRIMARY KEY (id);

--
-- Name: transactions transactions_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.transactions
    ADD CONSTRAINT transactions_pkey PRIMARY KEY (id);

--
-- Name: trips trips_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trips
    ADD CONSTRAINT trips_pkey PRIMARY KEY (id);

--
-- Name: capture_settings capture_settings_pkey; Type: CONSTRAINT; Schema: realtime; Owner: -
--

ALTER TABLE ONLY realtime.capture_settings
    ADD CONSTRAINT capture_settings_pkey PRIMARY KEY (only_row);

--
-- Name: changes changes_pkey; Type: CONSTRAINT; Schema: realtime; Owner: -
--

ALTER TABLE ONLY realtime.changes
    ADD CONSTRAINT changes_pkey PRIMARY KEY (id);

--
-- Name: listeners listeners_pkey; Type: CONSTRAINT; Schema: realtime; Owner: -
--

ALTER TABLE ONLY realtime.listeners
    ADD CONSTRAINT listeners_pkey PRIMARY KEY (schema_name, table_name, instance);

--
-- Name: reader_sets reader_sets_pkey; Type: CONSTRAINT; Schema: realtime; Owner: -
--

ALTER TABLE ONLY realtime.reader_sets
    ADD CONSTRAINT reader_sets_pkey PRIMARY KEY (table_id, reader_role);

--
-- Name: buckets buckets_name_key; Type: CONSTRAINT; Schema: storage; Owner: -
--

ALTER TABLE ONLY storage.buckets
    ADD CONSTRAINT buckets_name_key UNIQUE (name);

--
-- Name: buckets buckets_pkey; Type: CONSTRAINT; Schema: storage; Owner: -
--

ALTER TABLE ONLY storage.buckets
    ADD CONSTRAINT buckets_pkey PRIMARY KEY (id);

--
-- Name: objects objects_bucket_id_name_key; Type: CONSTRAINT; Schema: storage; Owner: -
--

ALTER TABLE ONLY storage.objects
    ADD CONSTRAINT objects_bucket_id_name_key UNIQUE (bucket_id, name);

--
-- Name: objects objects_pkey; Type: CONSTRAINT; Schema: storage; Owner: -
--

ALTER TABLE ONLY storage.objects
    ADD CONSTRAINT objects_pkey PRIMARY KEY (id);

--
-- Name: friend_requests_pending_key; Type: INDEX; Schema: app_private; Owner: -
--

CREATE UNIQUE INDEX friend_requests_pending_key ON app_private.friend_requests USING btree (sender_id, target_id) WHERE (status = 'pending'::text);

--
-- Name: friend_requests_target_idx; Type: INDEX; Schema: app_private; Owner: -
--

CREATE INDEX friend_requests_target_idx ON app_private.friend_requests USING btree (target_id, created_at DESC) WHERE (status = 'pending'::text);

--
-- Name: group_invite_mails_address_idx; Type: INDEX; Schema: app_private; Owner: -
--

CREATE INDEX group_invite_mails_address_idx ON app_private.group_invite_mails USING btree (address, sent_at);

--
-- Name: group_invite_mails_sender_idx; Type: INDEX; Schema: app_private; Owner: -
--

CREATE INDEX group_invite_mails_sender_idx ON app_private.group_invite_mails USING btree (sender, sent_at);

--
-- Name: mail_outbox_waiting_idx; Type: INDEX; Schema: app_private; Owner: -
--

CREATE INDEX mail_outbox_waiting_idx ON app_private.mail_outbox USING btree (id) WHERE (sent_at IS NULL);

--
-- Name: push_deliveries_created; Type: INDEX; Schema: app_private; Owner: -
--

CREATE INDEX push_deliveries_created ON app_private.push_deliveries USING btree (created_at);

--
-- Name: push_deliveries_subscription; Type: INDEX; Schema: app_private; Owner: -
--

CREATE INDEX push_deliveries_subscription ON app_private.push_deliveries USING btree (subscription_id);

--
-- Name: rate_counts_stale_idx; Type: INDEX; Schema: app_private; Owner: -
--

CREATE INDEX rate_counts_stale_idx ON app_private.rate_counts USING btree (stale_at);

--
-- Name: mfa_challenges_factor_idx; Type: INDEX; Schema: auth; Owner: -
--

CREATE INDEX mfa_challenges_factor_idx ON auth.mfa_challenges USING btree (factor_id);

--
-- Name: mfa_factors_user_idx; Type: INDEX; Schema: auth; Owner: -
--

CREATE INDEX mfa_factors_user_idx ON auth.mfa_factors USING btree (user_id);

--
-- Name: one_time_tokens_user_idx; Type: INDEX; Schema: auth; Owner: -
--

CREATE INDEX one_time_tokens_user_idx ON auth.one_time_tokens USING btree (user_id, created_at DESC);

--
-- Name: refresh_tokens_session_idx; Type: INDEX; Schema: auth; Owner: -
--

CREATE INDEX refresh_tokens_session_idx ON auth.refresh_tokens USING btree (session_id);

--
-- Name: sessions_user_idx; Type: INDEX; Schema: auth; Owner: -
--

CREATE INDEX sessions_user_idx ON auth.sessions USING btree (user_id);

--
-- Name: users_email_key; Type: INDEX; Schema: auth; Owner: -
--

CREATE UNIQUE INDEX users_email_key ON auth.users USING btree (lower(email));

--
-- Name: applied_changes_age_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX applied_changes_age_idx ON public.applied_changes USING btree (user_id, applied_at);

--
-- Name: blocked_users_blocked_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX blocked_users_blocked_idx ON public.blocked_users USING btree (blocked_id, blocker_id);

--
-- Name: books_user_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX books_user_idx ON public.books USING btree (user_id, created_at, id);

--
-- Name: custom_themes_user_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX custom_themes_user_idx ON public.custom_themes USING btree (user_id, created_at, id);

--
-- Name: events_user_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX events_user_idx ON public.events USING btree (user_id, created_at, id);

--
-- Name: friend_invites_owner_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX friend_invites_owner_idx ON public.friend_invites USING btree (owner_id);

--
-- Name: friendships_friend_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX friendships_friend_idx ON public.friendships USING btree (friend_id);

--
-- Name: group_cheers_group_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX group_cheers_group_idx ON public.group_cheers USING btree (group_id);

--
-- Name: group_events_group_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX group_events_group_idx ON public.group_events USING btree (group_id, date);

--
-- Name: group_invites_group_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX group_invites_group_idx ON public.group_invites USING btree (group_id);

--
-- Name: group_members_user_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX group_members_user_idx ON public.group_members USING btree (user_id);

--
-- Name: group_ownership_transfers_pending_key; Type: INDEX; Schema: public; Owner: -
--

CREATE UNIQUE INDEX group_ownership_transfers_pending_key ON public.group_ownership_transfers USING btree (group_id) WHERE (status = 'pending'::text);

--
-- Name: group_ownership_transfers_to_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX group_ownership_transfers_to_idx ON public.group_ownership_transfers USING btree (to_user, status);

--
-- Name: list_share_invites_list_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX list_share_invites_list_idx ON public.list_share_invites USING btree (owner_id, list_type, list_key);

--
-- Name: list_shares_list_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX list_shares_list_idx ON public.list_shares USING btree (owner_id, list_type, list_key);

--
-- Name: list_shares_received_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX list_shares_received_idx ON public.list_shares USING btree (shared_with_id, created_at DESC);

--
-- Name: messages_thread_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX messages_thread_idx ON public.messages USING btree (conversation_id, created_at);

--
-- Name: notifications_message_key_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX notifications_message_key_idx ON public.notifications USING btree (dedupe_key) WHERE (kind = 'message'::text);

--
-- Name: notifications_recent_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX notifications_recent_idx ON public.notifications USING btree (user_id, created_at DESC);

--
-- Name: profiles_username_key; Type: INDEX; Schema: public; Owner: -
--

CREATE UNIQUE INDEX profiles_username_key ON public.profiles USING btree (lower(username));

--
-- Name: push_subscriptions_user; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX push_subscriptions_user ON public.push_subscriptions USING btree (user_id);

--
-- Name: support_tickets_user_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX support_tickets_user_idx ON public.support_tickets USING btree (user_id, created_at);

--
-- Name: tasks_category_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX tasks_category_idx ON public.tasks USING btree (user_id, category);

--
-- Name: tasks_event_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX tasks_event_idx ON public.tasks USING btree (event_id) WHERE (event_id IS NOT NULL);

--
-- Name: tasks_trip_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX tasks_trip_idx ON public.tasks USING btree (trip_id) WHERE (trip_id IS NOT NULL);

--
-- Name: tasks_user_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX tasks_user_idx ON public.tasks USING btree (user_id, created_at, id);

--
-- Name: transactions_user_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX transactions_user_idx ON public.transactions USING btree (user_id, created_at, id);

--
-- Name: trips_user_idx; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX trips_user_idx ON public.trips USING btree (user_id, created_at, id);

--
-- Name: changes_time_idx; Type: INDEX; Schema: realtime; Owner: -
--

CREATE INDEX changes_time_idx ON realtime.changes USING btree (commit_timestamp);

--
-- Name: users users_make_profile; Type: TRIGGER; Schema: auth; Owner: -
--

CREATE TRIGGER users_make_profile AFTER INSERT ON auth.users FOR EACH ROW EXECUTE FUNCTION public.make_profile_for_new_user();

--
-- Name: sessions vantry_session_ended; Type: TRIGGER; Schema: auth; Owner: -
--

CREATE TRIGGER vantry_session_ended AFTER DELETE OR UPDATE OF revoked_at ON auth.sessions FOR EACH ROW EXECUTE FUNCTION auth.announce_session_end();

--
-- Name: books books_stamp_change_times; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER books_stamp_change_times BEFORE UPDATE ON public.books FOR EACH ROW EXECUTE FUNCTION app_private.stamp_change_times();

--
-- Name: books books_text_bounds; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER books_text_bounds BEFORE INSERT OR UPDATE ON public.books FOR EACH ROW EXECUTE FUNCTION app_private.refuse_long_texts('title', '300', 'author', '300');

--
-- Name: custom_themes custom_themes_text_bounds; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER custom_themes_text_bounds BEFORE INSERT OR UPDATE ON public.custom_themes FOR EACH ROW EXECUTE FUNCTION app_private.refuse_long_texts('name', '100');

--
-- Name: events events_delete_tasks; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER events_delete_tasks AFTER DELETE ON public.events REFERENCING OLD TABLE AS gone FOR EACH STATEMENT EXECUTE FUNCTION app_private.delete_event_tasks();

--
-- Name: events events_drop_list; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER events_drop_list AFTER DELETE ON public.events FOR EACH ROW EXECUTE FUNCTION app_private.drop_container_list();

--
-- Name: events events_stamp_change_times; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER events_stamp_change_times BEFORE UPDATE ON public.events FOR EACH ROW EXECUTE FUNCTION app_private.stamp_change_times();

--
-- Name: events events_text_bounds; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER events_text_bounds BEFORE INSERT OR UPDATE ON public.events FOR EACH ROW EXECUTE FUNCTION app_private.refuse_long_texts('name', '100');

--
-- Name: friend_invites friend_invites_owner_name; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER friend_invites_owner_name BEFORE INSERT ON public.friend_invites FOR EACH ROW EXECUTE FUNCTION app_private.friend_invites_set_owner_name();

--
-- Name: group_events group_events_notify; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER group_events_notify AFTER INSERT ON public.group_events FOR EACH ROW EXECUTE FUNCTION app_private.group_events_notify();

--
-- Name: group_events group_events_trim; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER group_events_trim BEFORE INSERT ON public.group_events FOR EACH ROW EXECUTE FUNCTION app_private.group_events_trim();

--
-- Name: group_invites group_invites_fill; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER group_invites_fill BEFORE INSERT ON public.group_invites FOR EACH ROW EXECUTE FUNCTION app_private.group_invites_fill();

--
-- Name: group_members group_members_after_delete; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER group_members_after_delete AFTER DELETE ON public.group_members FOR EACH ROW EXECUTE FUNCTION app_private.group_members_after_delete();

--
-- Name: list_share_invites list_share_invites_stamp; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER list_share_invites_stamp BEFORE INSERT ON public.list_share_invites FOR EACH ROW EXECUTE FUNCTION app_private.stamp_list_share_invite();

--
-- Name: list_shares list_shares_note_removal; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER list_shares_note_removal AFTER DELETE ON public.list_shares FOR EACH ROW EXECUTE FUNCTION app_private.note_list_share_removal();

--
-- Name: messages messages_notices_deleted; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER messages_notices_deleted AFTER DELETE ON public.messages REFERENCING OLD TABLE AS gone_rows FOR EACH STATEMENT EXECUTE FUNCTION app_private.message_notices_deleted();

--
-- Name: messages messages_notices_edited; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER messages_notices_edited AFTER UPDATE ON public.messages REFERENCING NEW TABLE AS changed_rows FOR EACH STATEMENT EXECUTE FUNCTION app_private.message_notices_edited();

--
-- Name: messages messages_notify; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER messages_notify AFTER INSERT ON public.messages FOR EACH ROW EXECUTE FUNCTION app_private.messages_notify();

--
-- Name: messages messages_stamp; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER messages_stamp BEFORE INSERT OR UPDATE ON public.messages FOR EACH ROW EXECUTE FUNCTION app_private.messages_stamp();

--
-- Name: notifications notifications_check_users; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER notifications_check_users AFTER INSERT ON public.notifications REFERENCING NEW TABLE AS inserted_rows FOR EACH STATEMENT EXECUTE FUNCTION app_private.notifications_check_users();

--
-- Name: notifications notifications_queue_pushes; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER notifications_queue_pushes AFTER INSERT ON public.notifications REFERENCING NEW TABLE AS inserted_rows FOR EACH STATEMENT EXECUTE FUNCTION app_private.queue_pushes();

--
-- Name: profiles profiles_text_bounds; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER profiles_text_bounds BEFORE INSERT OR UPDATE ON public.profiles FOR EACH ROW EXECUTE FUNCTION app_private.refuse_long_texts('family_nickname', '60', 'theme_id', '100', 'timezone', '100', 'categories', '100');

--
-- Name: push_subscriptions push_subscriptions_cap; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER push_subscriptions_cap AFTER INSERT ON public.push_subscriptions FOR EACH ROW EXECUTE FUNCTION app_private.push_subscriptions_cap();

--
-- Name: push_subscriptions push_subscriptions_take_endpoint; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER push_subscriptions_take_endpoint BEFORE INSERT ON public.push_subscriptions FOR EACH ROW EXECUTE FUNCTION app_private.push_subscription_take_endpoint();

--
-- Name: push_subscriptions push_subscriptions_touch; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER push_subscriptions_touch BEFORE UPDATE ON public.push_subscriptions FOR EACH ROW EXECUTE FUNCTION app_private.push_subscription_touch();

--
-- Name: support_tickets support_tickets_fill; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER support_tickets_fill BEFORE INSERT ON public.support_tickets FOR EACH ROW EXECUTE FUNCTION app_private.support_ticket_fill();

--
-- Name: support_tickets support_tickets_mail; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER support_tickets_mail AFTER INSERT ON public.support_tickets FOR EACH ROW EXECUTE FUNCTION app_private.support_ticket_mail();

--
-- Name: support_tickets support_tickets_text_bounds; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER support_tickets_text_bounds BEFORE INSERT ON public.support_tickets FOR EACH ROW EXECUTE FUNCTION app_private.refuse_long_texts('email', '320');

--
-- Name: tasks tasks_shape_shared; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER tasks_shape_shared BEFORE INSERT ON public.tasks FOR EACH ROW EXECUTE FUNCTION app_private.shape_shared_task();

--
-- Name: tasks tasks_stamp_change_times; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER tasks_stamp_change_times BEFORE UPDATE ON public.tasks FOR EACH ROW EXECUTE FUNCTION app_private.stamp_change_times();

--
-- Name: tasks tasks_text_bounds; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER tasks_text_bounds BEFORE INSERT OR UPDATE ON public.tasks FOR EACH ROW EXECUTE FUNCTION app_private.refuse_long_texts('name', '200', 'category', '100', 'urgency', '100', 'frequency', '100', 'due_time', '100', 'tag', '200', 'workout_type', '100', 'exercise_type', '100', 'completed_dates', '40');

--
-- Name: tasks tasks_trim_completed_by; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER tasks_trim_completed_by BEFORE UPDATE OF completed_dates ON public.tasks FOR EACH ROW WHEN ((new.completed_dates IS DISTINCT FROM old.completed_dates)) EXECUTE FUNCTION app_private.trim_completed_by();

--
-- Name: transactions transactions_stamp_change_times; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER transactions_stamp_change_times BEFORE UPDATE ON public.transactions FOR EACH ROW EXECUTE FUNCTION app_private.stamp_change_times();

--
-- Name: transactions transactions_text_bounds; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER transactions_text_bounds BEFORE INSERT OR UPDATE ON public.transactions FOR EACH ROW EXECUTE FUNCTION app_private.refuse_long_texts('name', '200', 'category', '100');

--
-- Name: trips trips_delete_tasks; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER trips_delete_tasks AFTER DELETE ON public.trips REFERENCING OLD TABLE AS gone FOR EACH STATEMENT EXECUTE FUNCTION app_private.delete_trip_tasks();

--
-- Name: trips trips_drop_list; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER trips_drop_list AFTER DELETE ON public.trips FOR EACH ROW EXECUTE FUNCTION app_private.drop_container_list();

--
-- Name: trips trips_stamp_change_times; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER trips_stamp_change_times BEFORE UPDATE ON public.trips FOR EACH ROW EXECUTE FUNCTION app_private.stamp_change_times();

--
-- Name: trips trips_text_bounds; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER trips_text_bounds BEFORE INSERT OR UPDATE ON public.trips FOR EACH ROW EXECUTE FUNCTION app_private.refuse_long_texts('name', '100');

--
-- Name: books vantry_realtime_capture; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture AFTER DELETE OR UPDATE ON public.books FOR EACH ROW EXECUTE FUNCTION realtime.capture();

--
-- Name: events vantry_realtime_capture; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture AFTER DELETE OR UPDATE ON public.events FOR EACH ROW EXECUTE FUNCTION realtime.capture();

--
-- Name: list_shares vantry_realtime_capture; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture AFTER DELETE OR UPDATE ON public.list_shares FOR EACH ROW EXECUTE FUNCTION realtime.capture();

--
-- Name: messages vantry_realtime_capture; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture AFTER DELETE OR UPDATE ON public.messages FOR EACH ROW EXECUTE FUNCTION realtime.capture();

--
-- Name: notifications vantry_realtime_capture; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture AFTER DELETE OR UPDATE ON public.notifications FOR EACH ROW EXECUTE FUNCTION realtime.capture();

--
-- Name: tasks vantry_realtime_capture; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture AFTER DELETE OR UPDATE ON public.tasks FOR EACH ROW EXECUTE FUNCTION realtime.capture();

--
-- Name: transactions vantry_realtime_capture; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture AFTER DELETE OR UPDATE ON public.transactions FOR EACH ROW EXECUTE FUNCTION realtime.capture();

--
-- Name: trips vantry_realtime_capture; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture AFTER DELETE OR UPDATE ON public.trips FOR EACH ROW EXECUTE FUNCTION realtime.capture();

--
-- Name: books vantry_realtime_capture_inserts; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture_inserts AFTER INSERT ON public.books REFERENCING NEW TABLE AS inserted_rows FOR EACH STATEMENT EXECUTE FUNCTION realtime.capture_inserts();

--
-- Name: events vantry_realtime_capture_inserts; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture_inserts AFTER INSERT ON public.events REFERENCING NEW TABLE AS inserted_rows FOR EACH STATEMENT EXECUTE FUNCTION realtime.capture_inserts();

--
-- Name: list_shares vantry_realtime_capture_inserts; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture_inserts AFTER INSERT ON public.list_shares REFERENCING NEW TABLE AS inserted_rows FOR EACH STATEMENT EXECUTE FUNCTION realtime.capture_inserts();

--
-- Name: messages vantry_realtime_capture_inserts; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture_inserts AFTER INSERT ON public.messages REFERENCING NEW TABLE AS inserted_rows FOR EACH STATEMENT EXECUTE FUNCTION realtime.capture_inserts();

--
-- Name: notifications vantry_realtime_capture_inserts; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture_inserts AFTER INSERT ON public.notifications REFERENCING NEW TABLE AS inserted_rows FOR EACH STATEMENT EXECUTE FUNCTION realtime.capture_inserts();

--
-- Name: tasks vantry_realtime_capture_inserts; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture_inserts AFTER INSERT ON public.tasks REFERENCING NEW TABLE AS inserted_rows FOR EACH STATEMENT EXECUTE FUNCTION realtime.capture_inserts();

--
-- Name: transactions vantry_realtime_capture_inserts; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture_inserts AFTER INSERT ON public.transactions REFERENCING NEW TABLE AS inserted_rows FOR EACH STATEMENT EXECUTE FUNCTION realtime.capture_inserts();

--
-- Name: trips vantry_realtime_capture_inserts; Type: TRIGGER; Schema: public; Owner: -
--

CREATE TRIGGER vantry_realtime_capture_inserts AFTER INSERT ON public.trips REFERENCING NEW TABLE AS inserted_rows FOR EACH STATEMENT EXECUTE FUNCTION realtime.capture_inserts();

--
-- Name: conversations conversations_group_id_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.conversations
    ADD CONSTRAINT conversations_group_id_fkey FOREIGN KEY (group_id) REFERENCES public.groups(id) ON DELETE CASCADE;

--
-- Name: conversations conversations_list_owner_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.conversations
    ADD CONSTRAINT conversations_list_owner_fkey FOREIGN KEY (list_owner) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: conversations conversations_user_hi_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.conversations
    ADD CONSTRAINT conversations_user_hi_fkey FOREIGN KEY (user_hi) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: conversations conversations_user_lo_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.conversations
    ADD CONSTRAINT conversations_user_lo_fkey FOREIGN KEY (user_lo) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: friend_requests friend_requests_sender_id_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.friend_requests
    ADD CONSTRAINT friend_requests_sender_id_fkey FOREIGN KEY (sender_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: friend_requests friend_requests_target_id_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.friend_requests
    ADD CONSTRAINT friend_requests_target_id_fkey FOREIGN KEY (target_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: group_invite_mails group_invite_mails_sender_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.group_invite_mails
    ADD CONSTRAINT group_invite_mails_sender_fkey FOREIGN KEY (sender) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: group_member_removals group_member_removals_group_id_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.group_member_removals
    ADD CONSTRAINT group_member_removals_group_id_fkey FOREIGN KEY (group_id) REFERENCES public.groups(id) ON DELETE CASCADE;

--
-- Name: group_member_removals group_member_removals_user_id_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.group_member_removals
    ADD CONSTRAINT group_member_removals_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: push_deliveries push_deliveries_notification_id_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.push_deliveries
    ADD CONSTRAINT push_deliveries_notification_id_fkey FOREIGN KEY (notification_id) REFERENCES public.notifications(id) ON DELETE CASCADE;

--
-- Name: push_deliveries push_deliveries_subscription_id_fkey; Type: FK CONSTRAINT; Schema: app_private; Owner: -
--

ALTER TABLE ONLY app_private.push_deliveries
    ADD CONSTRAINT push_deliveries_subscription_id_fkey FOREIGN KEY (subscription_id) REFERENCES public.push_subscriptions(id) ON DELETE CASCADE;

--
-- Name: mfa_challenges mfa_challenges_factor_id_fkey; Type: FK CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.mfa_challenges
    ADD CONSTRAINT mfa_challenges_factor_id_fkey FOREIGN KEY (factor_id) REFERENCES auth.mfa_factors(id) ON DELETE CASCADE;

--
-- Name: mfa_factor_state mfa_factor_state_factor_id_fkey; Type: FK CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.mfa_factor_state
    ADD CONSTRAINT mfa_factor_state_factor_id_fkey FOREIGN KEY (factor_id) REFERENCES auth.mfa_factors(id) ON DELETE CASCADE;

--
-- Name: mfa_factors mfa_factors_user_id_fkey; Type: FK CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.mfa_factors
    ADD CONSTRAINT mfa_factors_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: one_time_tokens one_time_tokens_user_id_fkey; Type: FK CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.one_time_tokens
    ADD CONSTRAINT one_time_tokens_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: refresh_tokens refresh_tokens_session_id_fkey; Type: FK CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.refresh_tokens
    ADD CONSTRAINT refresh_tokens_session_id_fkey FOREIGN KEY (session_id) REFERENCES auth.sessions(id) ON DELETE CASCADE;

--
-- Name: sessions sessions_user_id_fkey; Type: FK CONSTRAINT; Schema: auth; Owner: -
--

ALTER TABLE ONLY auth.sessions
    ADD CONSTRAINT sessions_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: applied_changes applied_changes_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.applied_changes
    ADD CONSTRAINT applied_changes_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: blocked_users blocked_users_blocked_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.blocked_users
    ADD CONSTRAINT blocked_users_blocked_id_fkey FOREIGN KEY (blocked_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: blocked_users blocked_users_blocker_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.blocked_users
    ADD CONSTRAINT blocked_users_blocker_id_fkey FOREIGN KEY (blocker_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: books books_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.books
    ADD CONSTRAINT books_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: custom_themes custom_themes_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.custom_themes
    ADD CONSTRAINT custom_themes_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: events events_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.events
    ADD CONSTRAINT events_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: friend_invites friend_invites_owner_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.friend_invites
    ADD CONSTRAINT friend_invites_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: friendships friendships_friend_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.friendships
    ADD CONSTRAINT friendships_friend_id_fkey FOREIGN KEY (friend_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: friendships friendships_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.friendships
    ADD CONSTRAINT friendships_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: group_cheers group_cheers_from_user_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_cheers
    ADD CONSTRAINT group_cheers_from_user_fkey FOREIGN KEY (from_user) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: group_cheers group_cheers_group_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_cheers
    ADD CONSTRAINT group_cheers_group_id_fkey FOREIGN KEY (group_id) REFERENCES public.groups(id) ON DELETE CASCADE;

--
-- Name: group_cheers group_cheers_to_user_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_cheers
    ADD CONSTRAINT group_cheers_to_user_fkey FOREIGN KEY (to_user) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: group_events group_events_created_by_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_events
    ADD CONSTRAINT group_events_created_by_fkey FOREIGN KEY (created_by) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: group_events group_events_group_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_events
    ADD CONSTRAINT group_events_group_id_fkey FOREIGN KEY (group_id) REFERENCES public.groups(id) ON DELETE CASCADE;

--
-- Name: group_invites group_invites_created_by_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_invites
    ADD CONSTRAINT group_invites_created_by_fkey FOREIGN KEY (created_by) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: group_invites group_invites_group_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_invites
    ADD CONSTRAINT group_invites_group_id_fkey FOREIGN KEY (group_id) REFERENCES public.groups(id) ON DELETE CASCADE;

--
-- Name: group_members group_members_group_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_members
    ADD CONSTRAINT group_members_group_id_fkey FOREIGN KEY (group_id) REFERENCES public.groups(id) ON DELETE CASCADE;

--
-- Name: group_members group_members_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_members
    ADD CONSTRAINT group_members_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: group_ownership_transfers group_ownership_transfers_from_user_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_ownership_transfers
    ADD CONSTRAINT group_ownership_transfers_from_user_fkey FOREIGN KEY (from_user) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: group_ownership_transfers group_ownership_transfers_group_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_ownership_transfers
    ADD CONSTRAINT group_ownership_transfers_group_id_fkey FOREIGN KEY (group_id) REFERENCES public.groups(id) ON DELETE CASCADE;

--
-- Name: group_ownership_transfers group_ownership_transfers_to_user_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.group_ownership_transfers
    ADD CONSTRAINT group_ownership_transfers_to_user_fkey FOREIGN KEY (to_user) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: groups groups_created_by_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.groups
    ADD CONSTRAINT groups_created_by_fkey FOREIGN KEY (created_by) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: list_share_invites list_share_invites_owner_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.list_share_invites
    ADD CONSTRAINT list_share_invites_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: list_shares list_shares_invite_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.list_shares
    ADD CONSTRAINT list_shares_invite_id_fkey FOREIGN KEY (invite_id) REFERENCES public.list_share_invites(id) ON DELETE SET NULL;

--
-- Name: list_shares list_shares_owner_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.list_shares
    ADD CONSTRAINT list_shares_owner_id_fkey FOREIGN KEY (owner_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: list_shares list_shares_shared_with_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.list_shares
    ADD CONSTRAINT list_shares_shared_with_id_fkey FOREIGN KEY (shared_with_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: messages messages_conversation_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.messages
    ADD CONSTRAINT messages_conversation_id_fkey FOREIGN KEY (conversation_id) REFERENCES app_private.conversations(id) ON DELETE CASCADE;

--
-- Name: messages messages_list_invite_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.messages
    ADD CONSTRAINT messages_list_invite_id_fkey FOREIGN KEY (list_invite_id) REFERENCES public.list_share_invites(id) ON DELETE SET NULL;

--
-- Name: messages messages_sender_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.messages
    ADD CONSTRAINT messages_sender_id_fkey FOREIGN KEY (sender_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: notifications notifications_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.notifications
    ADD CONSTRAINT notifications_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: profiles profiles_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.profiles
    ADD CONSTRAINT profiles_id_fkey FOREIGN KEY (id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: push_subscriptions push_subscriptions_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.push_subscriptions
    ADD CONSTRAINT push_subscriptions_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: support_tickets support_tickets_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.support_tickets
    ADD CONSTRAINT support_tickets_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: tasks tasks_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.tasks
    ADD CONSTRAINT tasks_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: transactions transactions_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.transactions
    ADD CONSTRAINT transactions_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: trips trips_user_id_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.trips
    ADD CONSTRAINT trips_user_id_fkey FOREIGN KEY (user_id) REFERENCES auth.users(id) ON DELETE CASCADE;

--
-- Name: objects objects_bucket_id_fkey; Type: FK CONSTRAINT; Schema: storage; Owner: -
--

ALTER TABLE ONLY storage.objects
    ADD CONSTRAINT objects_bucket_id_fkey FOREIGN KEY (bucket_id) REFERENCES storage.buckets(id);

--
-- Name: applied_changes; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.applied_changes ENABLE ROW LEVEL SECURITY;

--
-- Name: applied_changes applied_changes_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY applied_changes_assurance ON public.applied_changes AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: applied_changes applied_changes_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY applied_changes_own ON public.applied_changes TO authenticated USING ((user_id = ( SELECT auth.uid() AS uid))) WITH CHECK ((user_id = ( SELECT auth.uid() AS uid)));

--
-- Name: blocked_users; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.blocked_users ENABLE ROW LEVEL SECURITY;

--
-- Name: blocked_users blocked_users_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY blocked_users_assurance ON public.blocked_users AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: blocked_users blocked_users_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY blocked_users_delete_own ON public.blocked_users FOR DELETE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (blocker_id = ( SELECT auth.uid() AS uid))));

--
-- Name: blocked_users blocked_users_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY blocked_users_select_own ON public.blocked_users FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (blocker_id = ( SELECT auth.uid() AS uid))));

--
-- Name: books; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.books ENABLE ROW LEVEL SECURITY;

--
-- Name: books books_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY books_assurance ON public.books AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: books books_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY books_delete_own ON public.books FOR DELETE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: books books_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY books_insert_own ON public.books FOR INSERT TO authenticated WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: books books_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY books_select_own ON public.books FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: books books_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY books_update_own ON public.books FOR UPDATE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: custom_themes; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.custom_themes ENABLE ROW LEVEL SECURITY;

--
-- Name: custom_themes custom_themes_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY custom_themes_assurance ON public.custom_themes AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: custom_themes custom_themes_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY custom_themes_delete_own ON public.custom_themes FOR DELETE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: custom_themes custom_themes_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY custom_themes_insert_own ON public.custom_themes FOR INSERT TO authenticated WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: custom_themes custom_themes_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY custom_themes_select_own ON public.custom_themes FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: custom_themes custom_themes_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY custom_themes_update_own ON public.custom_themes FOR UPDATE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: events; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.events ENABLE ROW LEVEL SECURITY;

--
-- Name: events events_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY events_assurance ON public.events AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: events events_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY events_delete_own ON public.events FOR DELETE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: events events_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY events_insert_own ON public.events FOR INSERT TO authenticated WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: events events_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY events_select_own ON public.events FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: events events_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY events_update_own ON public.events FOR UPDATE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: friend_invites; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.friend_invites ENABLE ROW LEVEL SECURITY;

--
-- Name: friend_invites friend_invites_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY friend_invites_assurance ON public.friend_invites AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: friend_invites friend_invites_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY friend_invites_insert_own ON public.friend_invites FOR INSERT TO authenticated WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (owner_id = ( SELECT auth.uid() AS uid))));

--
-- Name: friend_invites friend_invites_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY friend_invites_select_own ON public.friend_invites FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (owner_id = ( SELECT auth.uid() AS uid))));

--
-- Name: friendships; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.friendships ENABLE ROW LEVEL SECURITY;

--
-- Name: friendships friendships_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY friendships_assurance ON public.friendships AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: friendships friendships_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY friendships_select_own ON public.friendships FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: friendships friendships_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY friendships_update_own ON public.friendships FOR UPDATE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: group_cheers; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.group_cheers ENABLE ROW LEVEL SECURITY;

--
-- Name: group_cheers group_cheers_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_cheers_assurance ON public.group_cheers AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: group_cheers group_cheers_insert_member; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_cheers_insert_member ON public.group_cheers FOR INSERT TO authenticated WITH CHECK (((from_user = ( SELECT auth.uid() AS uid)) AND (to_user <> ( SELECT auth.uid() AS uid)) AND app_private.is_group_member(group_id, ( SELECT auth.uid() AS uid)) AND app_private.is_group_member(group_id, to_user)));

--
-- Name: group_events; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.group_events ENABLE ROW LEVEL SECURITY;

--
-- Name: group_events group_events_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_events_assurance ON public.group_events AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: group_events group_events_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_events_delete_own ON public.group_events FOR DELETE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (created_by = ( SELECT auth.uid() AS uid)) AND app_private.is_group_member(group_id, ( SELECT auth.uid() AS uid))));

--
-- Name: group_events group_events_insert_member; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_events_insert_member ON public.group_events FOR INSERT TO authenticated WITH CHECK (((created_by = ( SELECT auth.uid() AS uid)) AND app_private.is_group_member(group_id, ( SELECT auth.uid() AS uid))));

--
-- Name: group_events group_events_select_member; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_events_select_member ON public.group_events FOR SELECT TO authenticated USING (app_private.is_group_member(group_id, ( SELECT auth.uid() AS uid)));

--
-- Name: group_invites; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.group_invites ENABLE ROW LEVEL SECURITY;

--
-- Name: group_invites group_invites_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_invites_assurance ON public.group_invites AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: group_invites group_invites_insert_member; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_invites_insert_member ON public.group_invites FOR INSERT TO authenticated WITH CHECK (((created_by = ( SELECT auth.uid() AS uid)) AND app_private.is_group_member(group_id, ( SELECT auth.uid() AS uid))));

--
-- Name: group_invites group_invites_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_invites_select_own ON public.group_invites FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (created_by = ( SELECT auth.uid() AS uid))));

--
-- Name: group_members; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.group_members ENABLE ROW LEVEL SECURITY;

--
-- Name: group_members group_members_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_members_assurance ON public.group_members AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: group_members group_members_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_members_delete_own ON public.group_members FOR DELETE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: group_members group_members_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_members_select_own ON public.group_members FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: group_members group_members_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_members_update_own ON public.group_members FOR UPDATE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: group_ownership_transfers; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.group_ownership_transfers ENABLE ROW LEVEL SECURITY;

--
-- Name: group_ownership_transfers group_ownership_transfers_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_ownership_transfers_assurance ON public.group_ownership_transfers AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: group_ownership_transfers group_ownership_transfers_delete_pending; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_ownership_transfers_delete_pending ON public.group_ownership_transfers FOR DELETE TO authenticated USING (((from_user = ( SELECT auth.uid() AS uid)) AND (status = 'pending'::text)));

--
-- Name: group_ownership_transfers group_ownership_transfers_select_party; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY group_ownership_transfers_select_party ON public.group_ownership_transfers FOR SELECT TO authenticated USING (((from_user = ( SELECT auth.uid() AS uid)) OR (to_user = ( SELECT auth.uid() AS uid))));

--
-- Name: groups; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.groups ENABLE ROW LEVEL SECURITY;

--
-- Name: groups groups_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY groups_assurance ON public.groups AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: groups groups_select_member; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY groups_select_member ON public.groups FOR SELECT TO authenticated USING (((created_by = ( SELECT auth.uid() AS uid)) OR app_private.is_group_member(id, ( SELECT auth.uid() AS uid))));

--
-- Name: list_share_invites; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.list_share_invites ENABLE ROW LEVEL SECURITY;

--
-- Name: list_share_invites list_share_invites_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY list_share_invites_assurance ON public.list_share_invites AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: list_share_invites list_share_invites_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY list_share_invites_insert_own ON public.list_share_invites FOR INSERT TO authenticated WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (owner_id = ( SELECT auth.uid() AS uid))));

--
-- Name: list_share_invites list_share_invites_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY list_share_invites_select_own ON public.list_share_invites FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (owner_id = ( SELECT auth.uid() AS uid))));

--
-- Name: list_shares; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.list_shares ENABLE ROW LEVEL SECURITY;

--
-- Name: list_shares list_shares_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY list_shares_assurance ON public.list_shares AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: list_shares list_shares_delete_party; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY list_shares_delete_party ON public.list_shares FOR DELETE TO authenticated USING (((owner_id = ( SELECT auth.uid() AS uid)) OR (shared_with_id = ( SELECT auth.uid() AS uid))));

--
-- Name: list_shares list_shares_select_party; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY list_shares_select_party ON public.list_shares FOR SELECT TO authenticated USING (((owner_id = ( SELECT auth.uid() AS uid)) OR (shared_with_id = ( SELECT auth.uid() AS uid))));

--
-- Name: messages; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.messages ENABLE ROW LEVEL SECURITY;

--
-- Name: messages messages_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY messages_assurance ON public.messages AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: messages messages_delete_sender; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY messages_delete_sender ON public.messages FOR DELETE TO authenticated USING (((sender_id = ( SELECT auth.uid() AS uid)) AND app_private.is_conversation_participant(conversation_id, ( SELECT auth.uid() AS uid))));

--
-- Name: messages messages_insert_participant; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY messages_insert_participant ON public.messages FOR INSERT TO authenticated WITH CHECK (((sender_id = ( SELECT auth.uid() AS uid)) AND app_private.is_conversation_participant(conversation_id, ( SELECT auth.uid() AS uid)) AND ((kind <> 'list_invite'::text) OR (EXISTS ( SELECT 1
   FROM public.list_share_invites i
  WHERE ((i.id = messages.list_invite_id) AND (i.owner_id = ( SELECT auth.uid() AS uid))))))));

--
-- Name: messages messages_select_participant; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY messages_select_participant ON public.messages FOR SELECT TO authenticated USING ((app_private.is_conversation_participant(conversation_id, ( SELECT auth.uid() AS uid)) AND (NOT app_private.is_blocked_pair(sender_id, ( SELECT auth.uid() AS uid)))));

--
-- Name: messages messages_update_sender; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY messages_update_sender ON public.messages FOR UPDATE TO authenticated USING (((sender_id = ( SELECT auth.uid() AS uid)) AND (kind = 'text'::text) AND app_private.is_conversation_participant(conversation_id, ( SELECT auth.uid() AS uid)))) WITH CHECK (((sender_id = ( SELECT auth.uid() AS uid)) AND (kind = 'text'::text) AND app_private.is_conversation_participant(conversation_id, ( SELECT auth.uid() AS uid))));

--
-- Name: notifications; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.notifications ENABLE ROW LEVEL SECURITY;

--
-- Name: notifications notifications_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY notifications_assurance ON public.notifications AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: notifications notifications_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY notifications_select_own ON public.notifications FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: notifications notifications_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY notifications_update_own ON public.notifications FOR UPDATE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: profiles; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.profiles ENABLE ROW LEVEL SECURITY;

--
-- Name: profiles profiles_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY profiles_assurance ON public.profiles AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: profiles profiles_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY profiles_insert_own ON public.profiles FOR INSERT TO authenticated WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (id = ( SELECT auth.uid() AS uid))));

--
-- Name: profiles profiles_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY profiles_select_own ON public.profiles FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (id = ( SELECT auth.uid() AS uid))));

--
-- Name: profiles profiles_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY profiles_update_own ON public.profiles FOR UPDATE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (id = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (id = ( SELECT auth.uid() AS uid))));

--
-- Name: push_subscriptions; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.push_subscriptions ENABLE ROW LEVEL SECURITY;

--
-- Name: push_subscriptions push_subscriptions_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY push_subscriptions_assurance ON public.push_subscriptions AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: push_subscriptions push_subscriptions_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY push_subscriptions_delete_own ON public.push_subscriptions FOR DELETE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: push_subscriptions push_subscriptions_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY push_subscriptions_insert_own ON public.push_subscriptions FOR INSERT TO authenticated WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: push_subscriptions push_subscriptions_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY push_subscriptions_select_own ON public.push_subscriptions FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: push_subscriptions push_subscriptions_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY push_subscriptions_update_own ON public.push_subscriptions FOR UPDATE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: support_tickets; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.support_tickets ENABLE ROW LEVEL SECURITY;

--
-- Name: support_tickets support_tickets_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY support_tickets_assurance ON public.support_tickets AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: support_tickets support_tickets_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY support_tickets_insert_own ON public.support_tickets FOR INSERT TO authenticated WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: tasks; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.tasks ENABLE ROW LEVEL SECURITY;

--
-- Name: tasks tasks_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY tasks_assurance ON public.tasks AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: tasks tasks_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY tasks_delete_own ON public.tasks FOR DELETE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: tasks tasks_delete_shared; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY tasks_delete_shared ON public.tasks FOR DELETE TO authenticated USING (app_private.can_edit_tasks(user_id, category, trip_id, event_id, ( SELECT auth.uid() AS uid)));

--
-- Name: tasks tasks_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY tasks_insert_own ON public.tasks FOR INSERT TO authenticated WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: tasks tasks_insert_shared; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY tasks_insert_shared ON public.tasks FOR INSERT TO authenticated WITH CHECK (app_private.can_edit_tasks(user_id, category, trip_id, event_id, ( SELECT auth.uid() AS uid)));

--
-- Name: tasks tasks_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY tasks_select_own ON public.tasks FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: tasks tasks_select_shared; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY tasks_select_shared ON public.tasks FOR SELECT TO authenticated USING (app_private.can_read_tasks(user_id, category, trip_id, event_id, ( SELECT auth.uid() AS uid)));

--
-- Name: tasks tasks_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY tasks_update_own ON public.tasks FOR UPDATE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: transactions; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.transactions ENABLE ROW LEVEL SECURITY;

--
-- Name: transactions transactions_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY transactions_assurance ON public.transactions AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: transactions transactions_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY transactions_delete_own ON public.transactions FOR DELETE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: transactions transactions_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY transactions_insert_own ON public.transactions FOR INSERT TO authenticated WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: transactions transactions_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY transactions_select_own ON public.transactions FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: transactions transactions_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY transactions_update_own ON public.transactions FOR UPDATE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: trips; Type: ROW SECURITY; Schema: public; Owner: -
--

ALTER TABLE public.trips ENABLE ROW LEVEL SECURITY;

--
-- Name: trips trips_assurance; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trips_assurance ON public.trips AS RESTRICTIVE USING (( SELECT auth.aal_ok() AS aal_ok)) WITH CHECK (( SELECT auth.aal_ok() AS aal_ok));

--
-- Name: trips trips_delete_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trips_delete_own ON public.trips FOR DELETE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: trips trips_insert_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trips_insert_own ON public.trips FOR INSERT TO authenticated WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: trips trips_select_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trips_select_own ON public.trips FOR SELECT TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: trips trips_update_own; Type: POLICY; Schema: public; Owner: -
--

CREATE POLICY trips_update_own ON public.trips FOR UPDATE TO authenticated USING ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid)))) WITH CHECK ((( SELECT auth.aal_ok() AS aal_ok) AND (user_id = ( SELECT auth.uid() AS uid))));

--
-- Name: objects avatars_delete; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY avatars_delete ON storage.objects FOR DELETE TO authenticated USING (((bucket_id = 'avatars'::text) AND auth.aal_ok() AND ((storage.foldername(name))[1] = (auth.uid())::text)));

--
-- Name: objects avatars_insert; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY avatars_insert ON storage.objects FOR INSERT TO authenticated WITH CHECK (((bucket_id = 'avatars'::text) AND auth.aal_ok() AND ((storage.foldername(name))[1] = (auth.uid())::text) AND (cardinality(storage.foldername(name)) = 1)));

--
-- Name: objects avatars_read; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY avatars_read ON storage.objects FOR SELECT USING ((bucket_id = 'avatars'::text));

--
-- Name: objects avatars_update; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY avatars_update ON storage.objects FOR UPDATE TO authenticated USING (((bucket_id = 'avatars'::text) AND auth.aal_ok() AND ((storage.foldername(name))[1] = (auth.uid())::text))) WITH CHECK (((bucket_id = 'avatars'::text) AND auth.aal_ok() AND ((storage.foldername(name))[1] = (auth.uid())::text)));

--
-- Name: buckets; Type: ROW SECURITY; Schema: storage; Owner: -
--

ALTER TABLE storage.buckets ENABLE ROW LEVEL SECURITY;

--
-- Name: buckets buckets_readable; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY buckets_readable ON storage.buckets FOR SELECT USING (true);

--
-- Name: objects chat_attachments_insert; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY chat_attachments_insert ON storage.objects FOR INSERT TO authenticated WITH CHECK (((bucket_id = 'chat-attachments'::text) AND ( SELECT auth.aal_ok() AS aal_ok) AND app_private.may_attach(name, ( SELECT auth.uid() AS uid))));

--
-- Name: objects chat_attachments_read_own; Type: POLICY; Schema: storage; Owner: -
--

CREATE POLICY chat_attachments_read_own ON storage.objects FOR SELECT TO authenticated USING (((bucket_id = 'chat-attachments'::text) AND auth.aal_ok() AND ((storage.foldername(name))[2] = (auth.uid())::text)));

--
-- Name: objects; Type: ROW SECURITY; Schema: storage; Owner: -
--

ALTER TABLE storage.objects ENABLE ROW LEVEL SECURITY;

--
-- Name: SCHEMA app_private; Type: ACL; Schema: -; Owner: -
--

GRANT USAGE ON SCHEMA app_private TO anon;
GRANT USAGE ON SCHEMA app_private TO authenticated;
GRANT USAGE ON SCHEMA app_private TO vantry_worker;
GRANT USAGE ON SCHEMA app_private TO authenticator;

--
-- Name: SCHEMA auth; Type: ACL; Schema: -; Owner: -
--

GRANT USAGE ON SCHEMA auth TO anon;
GRANT USAGE ON SCHEMA auth TO authenticated;
GRANT USAGE ON SCHEMA auth TO authenticator;

--
-- Name: SCHEMA public; Type: ACL; Schema: -; Owner: -
--

GRANT USAGE ON SCHEMA public TO anon;
GRANT USAGE ON SCHEMA public TO authenticated;

--
-- Name: SCHEMA realtime; Type: ACL; Schema: -; Owner: -
--

GRANT USAGE ON SCHEMA realtime TO authenticator;

--
-- Name: SCHEMA storage; Type: ACL; Schema: -; Owner: -
--

GRANT USAGE ON SCHEMA storage TO anon;
GRANT USAGE ON SCHEMA storage TO authenticated;

--
-- Name: FUNCTION after_block(p_blocker uuid, p_target uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.after_block(p_blocker uuid, p_target uuid) FROM PUBLIC;

--
-- Name: FUNCTION announce_schema_change(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.announce_schema_change() FROM PUBLIC;

--
-- Name: FUNCTION block_cleanup_chat(p_blocker uuid, p_target uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.block_cleanup_chat(p_blocker uuid, p_target uuid) FROM PUBLIC;

--
-- Name: FUNCTION block_cleanup_friends(p_blocker uuid, p_target uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.block_cleanup_friends(p_blocker uuid, p_target uuid) FROM PUBLIC;

--
-- Name: FUNCTION block_cleanup_groups(p_blocker uuid, p_target uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.block_cleanup_groups(p_blocker uuid, p_target uuid) FROM PUBLIC;

--
-- Name: FUNCTION block_cleanup_lists(p_blocker uuid, p_target uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.block_cleanup_lists(p_blocker uuid, p_target uuid) FROM PUBLIC;

--
-- Name: FUNCTION can_edit_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.can_edit_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.can_edit_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid) TO authenticated;

--
-- Name: FUNCTION can_read_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.can_read_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.can_read_tasks(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid) TO authenticated;

--
-- Name: FUNCTION change_stamp_for(tbl text, rid uuid, fields text[], at text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.change_stamp_for(tbl text, rid uuid, fields text[], at text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.change_stamp_for(tbl text, rid uuid, fields text[], at text) TO authenticated;

--
-- Name: FUNCTION change_time_before(times jsonb, field text, at text, horizon text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.change_time_before(times jsonb, field text, at text, horizon text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.change_time_before(times jsonb, field text, at text, horizon text) TO authenticated;

--
-- Name: FUNCTION change_time_horizon(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.change_time_horizon() FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.change_time_horizon() TO authenticated;

--
-- Name: FUNCTION change_time_mark(times jsonb, fields text[], at text, horizon text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.change_time_mark(times jsonb, fields text[], at text, horizon text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.change_time_mark(times jsonb, fields text[], at text, horizon text) TO authenticated;

--
-- Name: FUNCTION claim_mail(p_limit integer); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.claim_mail(p_limit integer) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.claim_mail(p_limit integer) TO vantry_worker;

--
-- Name: FUNCTION claim_pushes(p_limit integer); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.claim_pushes(p_limit integer) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.claim_pushes(p_limit integer) TO vantry_worker;

--
-- Name: FUNCTION conversation_member_ids(cid uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.conversation_member_ids(cid uuid) FROM PUBLIC;

--
-- Name: FUNCTION conversation_people(cid uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.conversation_people(cid uuid) FROM PUBLIC;

--
-- Name: FUNCTION covering_share(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.covering_share(p_owner uuid, p_category text, p_trip uuid, p_event uuid, p_user uuid) FROM PUBLIC;

--
-- Name: FUNCTION date_key_hash(p_key text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.date_key_hash(p_key text) FROM PUBLIC;

--
-- Name: FUNCTION delete_event_tasks(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.delete_event_tasks() FROM PUBLIC;

--
-- Name: FUNCTION delete_trip_tasks(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.delete_trip_tasks() FROM PUBLIC;

--
-- Name: FUNCTION display_name(u uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.display_name(u uuid) FROM PUBLIC;

--
-- Name: FUNCTION drop_container_list(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.drop_container_list() FROM PUBLIC;

--
-- Name: FUNCTION finish_mail(p_id bigint, p_error text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.finish_mail(p_id bigint, p_error text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.finish_mail(p_id bigint, p_error text) TO vantry_worker;

--
-- Name: FUNCTION finish_push(p_notification uuid, p_subscription uuid, p_outcome text, p_error text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.finish_push(p_notification uuid, p_subscription uuid, p_outcome text, p_error text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.finish_push(p_notification uuid, p_subscription uuid, p_outcome text, p_error text) TO vantry_worker;

--
-- Name: FUNCTION friend_invites_set_owner_name(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.friend_invites_set_owner_name() FROM PUBLIC;

--
-- Name: FUNCTION friend_request_notice_ok(p_request_id uuid, p_kind text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.friend_request_notice_ok(p_request_id uuid, p_kind text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.friend_request_notice_ok(p_request_id uuid, p_kind text) TO authenticated;

--
-- Name: FUNCTION friends_lock_pair(a uuid, b uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.friends_lock_pair(a uuid, b uuid) FROM PUBLIC;

--
-- Name: FUNCTION friends_profile_is_public(p_owner uuid, p_viewer uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.friends_profile_is_public(p_owner uuid, p_viewer uuid) FROM PUBLIC;

--
-- Name: FUNCTION friends_request(p_sender uuid, p_target uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.friends_request(p_sender uuid, p_target uuid) FROM PUBLIC;

--
-- Name: FUNCTION give_back_rate(p_kind text, p_key text, p_window_s integer); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.give_back_rate(p_kind text, p_key text, p_window_s integer) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.give_back_rate(p_kind text, p_key text, p_window_s integer) TO authenticator;

--
-- Name: FUNCTION group_events_notify(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.group_events_notify() FROM PUBLIC;

--
-- Name: FUNCTION group_events_trim(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.group_events_trim() FROM PUBLIC;

--
-- Name: FUNCTION group_invite_mail(p_sender uuid, p_invite uuid, p_address text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.group_invite_mail(p_sender uuid, p_invite uuid, p_address text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.group_invite_mail(p_sender uuid, p_invite uuid, p_address text) TO vantry_worker;

--
-- Name: FUNCTION group_invites_fill(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.group_invites_fill() FROM PUBLIC;

--
-- Name: FUNCTION group_members_after_delete(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.group_members_after_delete() FROM PUBLIC;

--
-- Name: FUNCTION is_blocked_pair(a uuid, b uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.is_blocked_pair(a uuid, b uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.is_blocked_pair(a uuid, b uuid) TO anon;
GRANT ALL ON FUNCTION app_private.is_blocked_pair(a uuid, b uuid) TO authenticated;
GRANT ALL ON FUNCTION app_private.is_blocked_pair(a uuid, b uuid) TO vantry_worker;

--
-- Name: FUNCTION is_conversation_participant(cid uuid, u uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.is_conversation_participant(cid uuid, u uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.is_conversation_participant(cid uuid, u uuid) TO authenticated;
GRANT ALL ON FUNCTION app_private.is_conversation_participant(cid uuid, u uuid) TO vantry_worker;

--
-- Name: FUNCTION is_group_member(g uuid, u uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.is_group_member(g uuid, u uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.is_group_member(g uuid, u uuid) TO anon;
GRANT ALL ON FUNCTION app_private.is_group_member(g uuid, u uuid) TO authenticated;

--
-- Name: FUNCTION is_group_owner(g uuid, u uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.is_group_owner(g uuid, u uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.is_group_owner(g uuid, u uuid) TO anon;
GRANT ALL ON FUNCTION app_private.is_group_owner(g uuid, u uuid) TO authenticated;

--
-- Name: FUNCTION is_message_sender(p_message uuid, p_user uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.is_message_sender(p_message uuid, p_user uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.is_message_sender(p_message uuid, p_user uuid) TO authenticated;

--
-- Name: FUNCTION is_scheduled_on(p_frequency text, p_start date, d date); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.is_scheduled_on(p_frequency text, p_start date, d date) FROM PUBLIC;

--
-- Name: FUNCTION uid(); Type: ACL; Schema: auth; Owner: -
--

GRANT ALL ON FUNCTION auth.uid() TO anon;
GRANT ALL ON FUNCTION auth.uid() TO authenticated;

--
-- Name: TABLE list_share_invites; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT ON TABLE public.list_share_invites TO authenticated;

--
-- Name: FUNCTION list_invite_open(i public.list_share_invites, p_user uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.list_invite_open(i public.list_share_invites, p_user uuid) FROM PUBLIC;

--
-- Name: FUNCTION local_today(p_zone text, p_now timestamp with time zone); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.local_today(p_zone text, p_now timestamp with time zone) FROM PUBLIC;

--
-- Name: FUNCTION may_attach(p_name text, u uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.may_attach(p_name text, u uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.may_attach(p_name text, u uuid) TO authenticated;

--
-- Name: FUNCTION member_figures(p_user uuid, today date, OUT completions_week integer, OUT active_today boolean, OUT current_streak integer, OUT grace_used boolean, OUT total_completed_ever integer); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.member_figures(p_user uuid, today date, OUT completions_week integer, OUT active_today boolean, OUT current_streak integer, OUT grace_used boolean, OUT total_completed_ever integer) FROM PUBLIC;

--
-- Name: FUNCTION message_notice_text(p_kind text, p_body text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.message_notice_text(p_kind text, p_body text) FROM PUBLIC;

--
-- Name: FUNCTION message_notices_deleted(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.message_notices_deleted() FROM PUBLIC;

--
-- Name: FUNCTION message_notices_edited(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.message_notices_edited() FROM PUBLIC;

--
-- Name: TABLE messages; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,DELETE ON TABLE public.messages TO authenticated;

--
-- Name: COLUMN messages.conversation_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(conversation_id) ON TABLE public.messages TO authenticated;

--
-- Name: COLUMN messages.sender_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(sender_id) ON TABLE public.messages TO authenticated;

--
-- Name: COLUMN messages.body; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(body),UPDATE(body) ON TABLE public.messages TO authenticated;

--
-- Name: COLUMN messages.kind; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(kind) ON TABLE public.messages TO authenticated;

--
-- Name: COLUMN messages.list_invite_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(list_invite_id) ON TABLE public.messages TO authenticated;

--
-- Name: COLUMN messages.attachment_url; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(attachment_url) ON TABLE public.messages TO authenticated;

--
-- Name: COLUMN messages.sticker_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(sticker_id) ON TABLE public.messages TO authenticated;

--
-- Name: COLUMN messages.edited_at; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(edited_at) ON TABLE public.messages TO authenticated;

--
-- Name: FUNCTION message_readers(m public.messages); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.message_readers(m public.messages) FROM PUBLIC;

--
-- Name: FUNCTION messages_notify(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.messages_notify() FROM PUBLIC;

--
-- Name: FUNCTION messages_stamp(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.messages_stamp() FROM PUBLIC;

--
-- Name: FUNCTION more_notice_body(p_actor uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.more_notice_body(p_actor uuid) FROM PUBLIC;

--
-- Name: FUNCTION more_notice_key(p_actor uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.more_notice_key(p_actor uuid) FROM PUBLIC;

--
-- Name: FUNCTION more_notice_title(p_actor uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.more_notice_title(p_actor uuid) FROM PUBLIC;

--
-- Name: FUNCTION note_list_share_removal(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.note_list_share_removal() FROM PUBLIC;

--
-- Name: FUNCTION notifications_check_users(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.notifications_check_users() FROM PUBLIC;

--
-- Name: FUNCTION notify_user(p_user uuid, p_kind text, p_title text, p_body text, p_url text, p_dedupe text, p_actor uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.notify_user(p_user uuid, p_kind text, p_title text, p_body text, p_url text, p_dedupe text, p_actor uuid) FROM PUBLIC;

--
-- Name: FUNCTION person_name(u uuid); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.person_name(u uuid) FROM PUBLIC;

--
-- Name: FUNCTION push_subscription_take_endpoint(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.push_subscription_take_endpoint() FROM PUBLIC;

--
-- Name: FUNCTION push_subscription_touch(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.push_subscription_touch() FROM PUBLIC;

--
-- Name: FUNCTION push_subscriptions_cap(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.push_subscriptions_cap() FROM PUBLIC;

--
-- Name: FUNCTION queue_mail(p_to text, p_subject text, p_body text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.queue_mail(p_to text, p_subject text, p_body text) FROM PUBLIC;

--
-- Name: FUNCTION queue_mail(p_to text, p_subject text, p_body text, p_html text, p_link text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.queue_mail(p_to text, p_subject text, p_body text, p_html text, p_link text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.queue_mail(p_to text, p_subject text, p_body text, p_html text, p_link text) TO vantry_worker;

--
-- Name: FUNCTION queue_pushes(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.queue_pushes() FROM PUBLIC;

--
-- Name: FUNCTION quote_of_the_day(p_key text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.quote_of_the_day(p_key text) FROM PUBLIC;

--
-- Name: FUNCTION refuse_long_texts(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.refuse_long_texts() FROM PUBLIC;

--
-- Name: FUNCTION require_user(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.require_user() FROM PUBLIC;

--
-- Name: FUNCTION run_schedule(p_now timestamp with time zone); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.run_schedule(p_now timestamp with time zone) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.run_schedule(p_now timestamp with time zone) TO vantry_worker;

--
-- Name: FUNCTION set_change_time_lead(p_ms integer); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.set_change_time_lead(p_ms integer) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.set_change_time_lead(p_ms integer) TO vantry_worker;

--
-- Name: FUNCTION set_notices_per_hour(p_limit integer); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.set_notices_per_hour(p_limit integer) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.set_notices_per_hour(p_limit integer) TO vantry_worker;

--
-- Name: FUNCTION set_support_address(p_address text); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.set_support_address(p_address text) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.set_support_address(p_address text) TO vantry_worker;

--
-- Name: FUNCTION shape_shared_task(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.shape_shared_task() FROM PUBLIC;

--
-- Name: FUNCTION stamp_change_times(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.stamp_change_times() FROM PUBLIC;

--
-- Name: FUNCTION stamp_list_share_invite(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.stamp_list_share_invite() FROM PUBLIC;

--
-- Name: FUNCTION support_ticket_fill(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.support_ticket_fill() FROM PUBLIC;

--
-- Name: FUNCTION support_ticket_mail(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.support_ticket_mail() FROM PUBLIC;

--
-- Name: FUNCTION take_notices(p_actor uuid, p_users uuid[]); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.take_notices(p_actor uuid, p_users uuid[]) FROM PUBLIC;

--
-- Name: FUNCTION take_rate(p_kind text, p_key text, p_window_s integer, p_max integer); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.take_rate(p_kind text, p_key text, p_window_s integer, p_max integer) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.take_rate(p_kind text, p_key text, p_window_s integer, p_max integer) TO authenticator;

--
-- Name: FUNCTION texts_within(p_texts text[], p_count integer, p_length integer); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.texts_within(p_texts text[], p_count integer, p_length integer) FROM PUBLIC;
GRANT ALL ON FUNCTION app_private.texts_within(p_texts text[], p_count integer, p_length integer) TO anon;
GRANT ALL ON FUNCTION app_private.texts_within(p_texts text[], p_count integer, p_length integer) TO authenticated;

--
-- Name: FUNCTION trim_completed_by(); Type: ACL; Schema: app_private; Owner: -
--

REVOKE ALL ON FUNCTION app_private.trim_completed_by() FROM PUBLIC;

--
-- Name: FUNCTION aal_ok(); Type: ACL; Schema: auth; Owner: -
--

GRANT ALL ON FUNCTION auth.aal_ok() TO anon;
GRANT ALL ON FUNCTION auth.aal_ok() TO authenticated;

--
-- Name: FUNCTION aal_ok_many(p_uids uuid[], p_claims jsonb[]); Type: ACL; Schema: auth; Owner: -
--

REVOKE ALL ON FUNCTION auth.aal_ok_many(p_uids uuid[], p_claims jsonb[]) FROM PUBLIC;
GRANT ALL ON FUNCTION auth.aal_ok_many(p_uids uuid[], p_claims jsonb[]) TO authenticator;

--
-- Name: FUNCTION announce_session_end(); Type: ACL; Schema: auth; Owner: -
--

REVOKE ALL ON FUNCTION auth.announce_session_end() FROM PUBLIC;

--
-- Name: FUNCTION email_key(address text); Type: ACL; Schema: auth; Owner: -
--

REVOKE ALL ON FUNCTION auth.email_key(address text) FROM PUBLIC;
GRANT ALL ON FUNCTION auth.email_key(address text) TO authenticator;

--
-- Name: FUNCTION jwt(); Type: ACL; Schema: auth; Owner: -
--

GRANT ALL ON FUNCTION auth.jwt() TO anon;
GRANT ALL ON FUNCTION auth.jwt() TO authenticated;

--
-- Name: FUNCTION owner_only(tbl regclass, owner_column name, commands text[]); Type: ACL; Schema: auth; Owner: -
--

REVOKE ALL ON FUNCTION auth.owner_only(tbl regclass, owner_column name, commands text[]) FROM PUBLIC;

--
-- Name: FUNCTION require_open_session(sid uuid, uid uuid); Type: ACL; Schema: auth; Owner: -
--

REVOKE ALL ON FUNCTION auth.require_open_session(sid uuid, uid uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION auth.require_open_session(sid uuid, uid uuid) TO authenticator;

--
-- Name: FUNCTION role(); Type: ACL; Schema: auth; Owner: -
--

GRANT ALL ON FUNCTION auth.role() TO anon;
GRANT ALL ON FUNCTION auth.role() TO authenticated;

--
-- Name: FUNCTION session_standing(sid uuid, uid uuid, token_aal text); Type: ACL; Schema: auth; Owner: -
--

REVOKE ALL ON FUNCTION auth.session_standing(sid uuid, uid uuid, token_aal text) FROM PUBLIC;
GRANT ALL ON FUNCTION auth.session_standing(sid uuid, uid uuid, token_aal text) TO authenticator;

--
-- Name: FUNCTION accept_list_share_invite(p_invite_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.accept_list_share_invite(p_invite_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.accept_list_share_invite(p_invite_id uuid) TO authenticated;

--
-- Name: FUNCTION apply_changes(changes jsonb); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.apply_changes(changes jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION public.apply_changes(changes jsonb) TO authenticated;

--
-- Name: FUNCTION block_user(p_target uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.block_user(p_target uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.block_user(p_target uuid) TO authenticated;

--
-- Name: FUNCTION blocked_user_names(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.blocked_user_names() FROM PUBLIC;
GRANT ALL ON FUNCTION public.blocked_user_names() TO authenticated;

--
-- Name: FUNCTION change_time_older(times jsonb, field text, at text); Type: ACL; Schema: public; Owner: -
--

GRANT ALL ON FUNCTION public.change_time_older(times jsonb, field text, at text) TO authenticated;

--
-- Name: FUNCTION change_time_stamp(times jsonb, fields text[], at text); Type: ACL; Schema: public; Owner: -
--

GRANT ALL ON FUNCTION public.change_time_stamp(times jsonb, fields text[], at text) TO authenticated;

--
-- Name: FUNCTION conversation_participant_names(cid uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.conversation_participant_names(cid uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.conversation_participant_names(cid uuid) TO authenticated;

--
-- Name: FUNCTION create_group(p_id uuid, p_name text, p_nickname text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.create_group(p_id uuid, p_name text, p_nickname text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.create_group(p_id uuid, p_name text, p_nickname text) TO authenticated;

--
-- Name: FUNCTION friend_profile(p_friend_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.friend_profile(p_friend_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.friend_profile(p_friend_id uuid) TO authenticated;

--
-- Name: FUNCTION get_friend_invite(p_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_friend_invite(p_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_friend_invite(p_id uuid) TO authenticated;

--
-- Name: FUNCTION get_group_invite(p_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_group_invite(p_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_group_invite(p_id uuid) TO authenticated;

--
-- Name: FUNCTION get_list_share_invite(p_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_list_share_invite(p_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_list_share_invite(p_id uuid) TO authenticated;

--
-- Name: FUNCTION get_or_create_friend_conversation(p_other uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_or_create_friend_conversation(p_other uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_or_create_friend_conversation(p_other uuid) TO authenticated;

--
-- Name: FUNCTION get_or_create_group_conversation(gid uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_or_create_group_conversation(gid uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_or_create_group_conversation(gid uuid) TO authenticated;

--
-- Name: FUNCTION get_or_create_list_conversation(p_owner uuid, p_type text, p_key text, p_name text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.get_or_create_list_conversation(p_owner uuid, p_type text, p_key text, p_name text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.get_or_create_list_conversation(p_owner uuid, p_type text, p_key text, p_name text) TO authenticated;

--
-- Name: FUNCTION group_stats(gid uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.group_stats(gid uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.group_stats(gid uuid) TO authenticated;

--
-- Name: FUNCTION incoming_friend_requests(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.incoming_friend_requests() FROM PUBLIC;
GRANT ALL ON FUNCTION public.incoming_friend_requests() TO authenticated;

--
-- Name: FUNCTION join_group_by_invite(p_invite_id uuid, p_nickname text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.join_group_by_invite(p_invite_id uuid, p_nickname text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.join_group_by_invite(p_invite_id uuid, p_nickname text) TO authenticated;

--
-- Name: FUNCTION list_friends(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.list_friends() FROM PUBLIC;
GRANT ALL ON FUNCTION public.list_friends() TO authenticated;

--
-- Name: FUNCTION list_participant_names(p_owner uuid, p_type text, p_key text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.list_participant_names(p_owner uuid, p_type text, p_key text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.list_participant_names(p_owner uuid, p_type text, p_key text) TO authenticated;

--
-- Name: FUNCTION make_profile_for_new_user(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.make_profile_for_new_user() FROM PUBLIC;

--
-- Name: FUNCTION outgoing_friend_requests(); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.outgoing_friend_requests() FROM PUBLIC;
GRANT ALL ON FUNCTION public.outgoing_friend_requests() TO authenticated;

--
-- Name: FUNCTION public_list_names(p_owner uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.public_list_names(p_owner uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.public_list_names(p_owner uuid) TO authenticated;

--
-- Name: FUNCTION public_profile(p_user_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.public_profile(p_user_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.public_profile(p_user_id uuid) TO authenticated;

--
-- Name: FUNCTION redeem_friend_invite(p_invite_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.redeem_friend_invite(p_invite_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.redeem_friend_invite(p_invite_id uuid) TO authenticated;

--
-- Name: FUNCTION remove_friend(p_friend_id uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.remove_friend(p_friend_id uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.remove_friend(p_friend_id uuid) TO authenticated;

--
-- Name: FUNCTION remove_group_member(p_group_id uuid, p_target uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.remove_group_member(p_group_id uuid, p_target uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.remove_group_member(p_group_id uuid, p_target uuid) TO authenticated;

--
-- Name: FUNCTION request_group_ownership_transfer(p_group_id uuid, p_to_user uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.request_group_ownership_transfer(p_group_id uuid, p_to_user uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.request_group_ownership_transfer(p_group_id uuid, p_to_user uuid) TO authenticated;

--
-- Name: FUNCTION respond_friend_request(p_request_id uuid, p_accept boolean); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.respond_friend_request(p_request_id uuid, p_accept boolean) FROM PUBLIC;
GRANT ALL ON FUNCTION public.respond_friend_request(p_request_id uuid, p_accept boolean) TO authenticated;

--
-- Name: FUNCTION respond_group_ownership_transfer(p_transfer_id uuid, p_accept boolean); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.respond_group_ownership_transfer(p_transfer_id uuid, p_accept boolean) FROM PUBLIC;
GRANT ALL ON FUNCTION public.respond_group_ownership_transfer(p_transfer_id uuid, p_accept boolean) TO authenticated;

--
-- Name: FUNCTION search_users_by_username(p_query text); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.search_users_by_username(p_query text) FROM PUBLIC;
GRANT ALL ON FUNCTION public.search_users_by_username(p_query text) TO authenticated;

--
-- Name: FUNCTION send_friend_request(p_target uuid); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.send_friend_request(p_target uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION public.send_friend_request(p_target uuid) TO authenticated;

--
-- Name: FUNCTION toggle_shared_task_complete(p_task_id uuid, p_date text, p_done boolean); Type: ACL; Schema: public; Owner: -
--

REVOKE ALL ON FUNCTION public.toggle_shared_task_complete(p_task_id uuid, p_date text, p_done boolean) FROM PUBLIC;
GRANT ALL ON FUNCTION public.toggle_shared_task_complete(p_task_id uuid, p_date text, p_done boolean) TO authenticated;

--
-- Name: FUNCTION capture(); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.capture() FROM PUBLIC;

--
-- Name: FUNCTION capture_inserts(); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.capture_inserts() FROM PUBLIC;

--
-- Name: FUNCTION disable(tbl regclass); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.disable(tbl regclass) FROM PUBLIC;

--
-- Name: FUNCTION enable(tbl regclass); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.enable(tbl regclass) FROM PUBLIC;

--
-- Name: FUNCTION keep_listening(p_instance uuid, p_schemas text[], p_tables text[]); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.keep_listening(p_instance uuid, p_schemas text[], p_tables text[]) FROM PUBLIC;
GRANT ALL ON FUNCTION realtime.keep_listening(p_instance uuid, p_schemas text[], p_tables text[]) TO authenticator;

--
-- Name: FUNCTION key_columns(tbl regclass); Type: ACL; Schema: realtime; Owner: -
--

GRANT ALL ON FUNCTION realtime.key_columns(tbl regclass) TO authenticator;

--
-- Name: FUNCTION key_match(tbl regclass); Type: ACL; Schema: realtime; Owner: -
--

GRANT ALL ON FUNCTION realtime.key_match(tbl regclass) TO authenticator;

--
-- Name: FUNCTION listen(p_instance uuid, p_schemas text[], p_tables text[]); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.listen(p_instance uuid, p_schemas text[], p_tables text[]) FROM PUBLIC;
GRANT ALL ON FUNCTION realtime.listen(p_instance uuid, p_schemas text[], p_tables text[]) TO authenticator;

--
-- Name: FUNCTION listened(p_schema text, p_table text); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.listened(p_schema text, p_table text) FROM PUBLIC;

--
-- Name: FUNCTION max_change_bytes(); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.max_change_bytes() FROM PUBLIC;

--
-- Name: FUNCTION prune(keep interval); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.prune(keep interval) FROM PUBLIC;
GRANT ALL ON FUNCTION realtime.prune(keep interval) TO authenticator;

--
-- Name: FUNCTION read_rule(tbl regclass, p_role text); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.read_rule(tbl regclass, p_role text) FROM PUBLIC;
GRANT ALL ON FUNCTION realtime.read_rule(tbl regclass, p_role text) TO authenticator;

--
-- Name: FUNCTION readers(p_change bigint, p_old boolean, p_role text, p_keys text[], p_uids uuid[], p_claims jsonb[], p_whole_claims boolean); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.readers(p_change bigint, p_old boolean, p_role text, p_keys text[], p_uids uuid[], p_claims jsonb[], p_whole_claims boolean) FROM PUBLIC;
GRANT ALL ON FUNCTION realtime.readers(p_change bigint, p_old boolean, p_role text, p_keys text[], p_uids uuid[], p_claims jsonb[], p_whole_claims boolean) TO authenticator;

--
-- Name: FUNCTION row_is_current(p_change bigint); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.row_is_current(p_change bigint) FROM PUBLIC;
GRANT ALL ON FUNCTION realtime.row_is_current(p_change bigint) TO authenticator;

--
-- Name: FUNCTION row_readers(p_tbl regclass, p_role text, p_row jsonb); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.row_readers(p_tbl regclass, p_role text, p_row jsonb) FROM PUBLIC;
GRANT ALL ON FUNCTION realtime.row_readers(p_tbl regclass, p_role text, p_row jsonb) TO authenticator;

--
-- Name: FUNCTION set_max_change_bytes(p_bytes integer); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.set_max_change_bytes(p_bytes integer) FROM PUBLIC;
GRANT ALL ON FUNCTION realtime.set_max_change_bytes(p_bytes integer) TO authenticator;

--
-- Name: FUNCTION stage(p_change bigint); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.stage(p_change bigint) FROM PUBLIC;
GRANT ALL ON FUNCTION realtime.stage(p_change bigint) TO authenticator;

--
-- Name: FUNCTION stage_old(p_change bigint); Type: ACL; Schema: realtime; Owner: -
--

REVOKE ALL ON FUNCTION realtime.stage_old(p_change bigint) FROM PUBLIC;
GRANT ALL ON FUNCTION realtime.stage_old(p_change bigint) TO authenticator;

--
-- Name: FUNCTION filename(name text); Type: ACL; Schema: storage; Owner: -
--

GRANT ALL ON FUNCTION storage.filename(name text) TO anon;
GRANT ALL ON FUNCTION storage.filename(name text) TO authenticated;

--
-- Name: FUNCTION foldername(name text); Type: ACL; Schema: storage; Owner: -
--

GRANT ALL ON FUNCTION storage.foldername(name text) TO anon;
GRANT ALL ON FUNCTION storage.foldername(name text) TO authenticated;

--
-- Name: FUNCTION is_picture_url(p_url text, p_bucket text, p_folder uuid); Type: ACL; Schema: storage; Owner: -
--

REVOKE ALL ON FUNCTION storage.is_picture_url(p_url text, p_bucket text, p_folder uuid) FROM PUBLIC;
GRANT ALL ON FUNCTION storage.is_picture_url(p_url text, p_bucket text, p_folder uuid) TO anon;
GRANT ALL ON FUNCTION storage.is_picture_url(p_url text, p_bucket text, p_folder uuid) TO authenticated;

--
-- Name: FUNCTION public_object(p_bucket text, p_name text); Type: ACL; Schema: storage; Owner: -
--

REVOKE ALL ON FUNCTION storage.public_object(p_bucket text, p_name text) FROM PUBLIC;
GRANT ALL ON FUNCTION storage.public_object(p_bucket text, p_name text) TO anon;
GRANT ALL ON FUNCTION storage.public_object(p_bucket text, p_name text) TO authenticated;

--
-- Name: FUNCTION signed_object(p_bucket text, p_name text); Type: ACL; Schema: storage; Owner: -
--

REVOKE ALL ON FUNCTION storage.signed_object(p_bucket text, p_name text) FROM PUBLIC;
GRANT ALL ON FUNCTION storage.signed_object(p_bucket text, p_name text) TO anon;
GRANT ALL ON FUNCTION storage.signed_object(p_bucket text, p_name text) TO authenticated;

--
-- Name: TABLE mfa_challenges; Type: ACL; Schema: auth; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE auth.mfa_challenges TO authenticator;

--
-- Name: TABLE mfa_factor_state; Type: ACL; Schema: auth; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE auth.mfa_factor_state TO authenticator;

--
-- Name: TABLE mfa_factors; Type: ACL; Schema: auth; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE auth.mfa_factors TO authenticator;

--
-- Name: TABLE one_time_tokens; Type: ACL; Schema: auth; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE auth.one_time_tokens TO authenticator;

--
-- Name: TABLE refresh_tokens; Type: ACL; Schema: auth; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE auth.refresh_tokens TO authenticator;

--
-- Name: SEQUENCE refresh_tokens_id_seq; Type: ACL; Schema: auth; Owner: -
--

GRANT USAGE ON SEQUENCE auth.refresh_tokens_id_seq TO authenticator;

--
-- Name: TABLE sessions; Type: ACL; Schema: auth; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE auth.sessions TO authenticator;

--
-- Name: TABLE users; Type: ACL; Schema: auth; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE auth.users TO authenticator;

--
-- Name: TABLE applied_changes; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE ON TABLE public.applied_changes TO authenticated;

--
-- Name: TABLE blocked_users; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,DELETE ON TABLE public.blocked_users TO authenticated;

--
-- Name: TABLE books; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,DELETE ON TABLE public.books TO authenticated;

--
-- Name: COLUMN books.id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(id),UPDATE(id) ON TABLE public.books TO authenticated;

--
-- Name: COLUMN books.user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(user_id),UPDATE(user_id) ON TABLE public.books TO authenticated;

--
-- Name: COLUMN books.title; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(title),UPDATE(title) ON TABLE public.books TO authenticated;

--
-- Name: COLUMN books.author; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(author),UPDATE(author) ON TABLE public.books TO authenticated;

--
-- Name: COLUMN books.total_pages; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(total_pages),UPDATE(total_pages) ON TABLE public.books TO authenticated;

--
-- Name: COLUMN books.current_page; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(current_page),UPDATE(current_page) ON TABLE public.books TO authenticated;

--
-- Name: COLUMN books.created_at; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(created_at),UPDATE(created_at) ON TABLE public.books TO authenticated;

--
-- Name: TABLE custom_themes; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.custom_themes TO authenticated;

--
-- Name: TABLE events; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,DELETE ON TABLE public.events TO authenticated;

--
-- Name: COLUMN events.id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(id),UPDATE(id) ON TABLE public.events TO authenticated;

--
-- Name: COLUMN events.user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(user_id),UPDATE(user_id) ON TABLE public.events TO authenticated;

--
-- Name: COLUMN events.name; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(name),UPDATE(name) ON TABLE public.events TO authenticated;

--
-- Name: COLUMN events.date; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(date),UPDATE(date) ON TABLE public.events TO authenticated;

--
-- Name: COLUMN events.created_at; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(created_at),UPDATE(created_at) ON TABLE public.events TO authenticated;

--
-- Name: TABLE friend_invites; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT ON TABLE public.friend_invites TO authenticated;

--
-- Name: COLUMN friend_invites.owner_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(owner_id) ON TABLE public.friend_invites TO authenticated;

--
-- Name: COLUMN friend_invites.owner_name; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(owner_name) ON TABLE public.friend_invites TO authenticated;

--
-- Name: TABLE friendships; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT ON TABLE public.friendships TO authenticated;

--
-- Name: COLUMN friendships.nickname; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(nickname) ON TABLE public.friendships TO authenticated;

--
-- Name: COLUMN group_cheers.group_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(group_id) ON TABLE public.group_cheers TO authenticated;

--
-- Name: COLUMN group_cheers.from_user; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(from_user) ON TABLE public.group_cheers TO authenticated;

--
-- Name: COLUMN group_cheers.to_user; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(to_user) ON TABLE public.group_cheers TO authenticated;

--
-- Name: TABLE group_events; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,DELETE ON TABLE public.group_events TO authenticated;

--
-- Name: COLUMN group_events.group_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(group_id) ON TABLE public.group_events TO authenticated;

--
-- Name: COLUMN group_events.created_by; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(created_by) ON TABLE public.group_events TO authenticated;

--
-- Name: COLUMN group_events.name; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(name) ON TABLE public.group_events TO authenticated;

--
-- Name: COLUMN group_events.date; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(date) ON TABLE public.group_events TO authenticated;

--
-- Name: TABLE group_invites; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT ON TABLE public.group_invites TO authenticated;

--
-- Name: COLUMN group_invites.group_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(group_id) ON TABLE public.group_invites TO authenticated;

--
-- Name: COLUMN group_invites.group_name; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(group_name) ON TABLE public.group_invites TO authenticated;

--
-- Name: COLUMN group_invites.created_by; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(created_by) ON TABLE public.group_invites TO authenticated;

--
-- Name: TABLE group_members; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,DELETE ON TABLE public.group_members TO authenticated;

--
-- Name: COLUMN group_members.nickname; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(nickname) ON TABLE public.group_members TO authenticated;

--
-- Name: TABLE group_ownership_transfers; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,DELETE ON TABLE public.group_ownership_transfers TO authenticated;

--
-- Name: TABLE groups; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT ON TABLE public.groups TO authenticated;

--
-- Name: TABLE list_shares; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,DELETE ON TABLE public.list_shares TO authenticated;

--
-- Name: TABLE notifications; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT ON TABLE public.notifications TO authenticated;

--
-- Name: COLUMN notifications.read; Type: ACL; Schema: public; Owner: -
--

GRANT UPDATE(read) ON TABLE public.notifications TO authenticated;

--
-- Name: TABLE profiles; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,UPDATE ON TABLE public.profiles TO authenticated;

--
-- Name: TABLE push_subscriptions; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE public.push_subscriptions TO authenticated;

--
-- Name: COLUMN support_tickets.user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(user_id) ON TABLE public.support_tickets TO authenticated;

--
-- Name: COLUMN support_tickets.email; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(email) ON TABLE public.support_tickets TO authenticated;

--
-- Name: COLUMN support_tickets.subject; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(subject) ON TABLE public.support_tickets TO authenticated;

--
-- Name: COLUMN support_tickets.message; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(message) ON TABLE public.support_tickets TO authenticated;

--
-- Name: TABLE tasks; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,DELETE ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(id),UPDATE(id) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(user_id),UPDATE(user_id) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.name; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(name),UPDATE(name) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.category; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(category),UPDATE(category) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.urgency; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(urgency),UPDATE(urgency) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.frequency; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(frequency),UPDATE(frequency) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.start_date; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(start_date),UPDATE(start_date) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.due_time; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(due_time),UPDATE(due_time) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.completed_dates; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(completed_dates),UPDATE(completed_dates) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.tag; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(tag),UPDATE(tag) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.workout_type; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(workout_type),UPDATE(workout_type) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.exercise_type; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(exercise_type),UPDATE(exercise_type) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.duration_min; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(duration_min),UPDATE(duration_min) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.trip_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(trip_id),UPDATE(trip_id) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.event_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(event_id),UPDATE(event_id) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.target_count; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(target_count),UPDATE(target_count) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.progress; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(progress),UPDATE(progress) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.completed_by; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(completed_by),UPDATE(completed_by) ON TABLE public.tasks TO authenticated;

--
-- Name: COLUMN tasks.created_at; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(created_at),UPDATE(created_at) ON TABLE public.tasks TO authenticated;

--
-- Name: TABLE transactions; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,DELETE ON TABLE public.transactions TO authenticated;

--
-- Name: COLUMN transactions.id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(id),UPDATE(id) ON TABLE public.transactions TO authenticated;

--
-- Name: COLUMN transactions.user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(user_id),UPDATE(user_id) ON TABLE public.transactions TO authenticated;

--
-- Name: COLUMN transactions.name; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(name),UPDATE(name) ON TABLE public.transactions TO authenticated;

--
-- Name: COLUMN transactions.amount; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(amount),UPDATE(amount) ON TABLE public.transactions TO authenticated;

--
-- Name: COLUMN transactions.type; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(type),UPDATE(type) ON TABLE public.transactions TO authenticated;

--
-- Name: COLUMN transactions.category; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(category),UPDATE(category) ON TABLE public.transactions TO authenticated;

--
-- Name: COLUMN transactions.date; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(date),UPDATE(date) ON TABLE public.transactions TO authenticated;

--
-- Name: COLUMN transactions.created_at; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(created_at),UPDATE(created_at) ON TABLE public.transactions TO authenticated;

--
-- Name: TABLE trips; Type: ACL; Schema: public; Owner: -
--

GRANT SELECT,DELETE ON TABLE public.trips TO authenticated;

--
-- Name: COLUMN trips.id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(id),UPDATE(id) ON TABLE public.trips TO authenticated;

--
-- Name: COLUMN trips.user_id; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(user_id),UPDATE(user_id) ON TABLE public.trips TO authenticated;

--
-- Name: COLUMN trips.name; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(name),UPDATE(name) ON TABLE public.trips TO authenticated;

--
-- Name: COLUMN trips.start_date; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(start_date),UPDATE(start_date) ON TABLE public.trips TO authenticated;

--
-- Name: COLUMN trips.created_at; Type: ACL; Schema: public; Owner: -
--

GRANT INSERT(created_at),UPDATE(created_at) ON TABLE public.trips TO authenticated;

--
-- Name: TABLE changes; Type: ACL; Schema: realtime; Owner: -
--

GRANT SELECT ON TABLE realtime.changes TO authenticator;

--
-- Name: TABLE reader_sets; Type: ACL; Schema: realtime; Owner: -
--

GRANT SELECT ON TABLE realtime.reader_sets TO authenticator;

--
-- Name: TABLE buckets; Type: ACL; Schema: storage; Owner: -
--

GRANT SELECT ON TABLE storage.buckets TO anon;
GRANT SELECT ON TABLE storage.buckets TO authenticated;

--
-- Name: TABLE objects; Type: ACL; Schema: storage; Owner: -
--

GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE storage.objects TO anon;
GRANT SELECT,INSERT,DELETE,UPDATE ON TABLE storage.objects TO authenticated;

--
-- Name: vantry_announce_schema_change; Type: EVENT TRIGGER; Schema: -; Owner: -
--

CREATE EVENT TRIGGER vantry_announce_schema_change ON ddl_command_end
   EXECUTE FUNCTION app_private.announce_schema_change();

--
-- Name: vantry_announce_schema_drop; Type: EVENT TRIGGER; Schema: -; Owner: -
--

CREATE EVENT TRIGGER vantry_announce_schema_drop ON sql_drop
   EXECUTE FUNCTION app_private.announce_schema_change();

--
-- PostgreSQL database dump complete
--

