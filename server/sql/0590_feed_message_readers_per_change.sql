-- The feed's check of a message's readers asks who may read it once per change instead of once per
-- reader: the read rule calls two definer functions for every reader row, and a message to a group of
-- 200 was checked 200 times over. A table's rule may have a stand-in that reads the row's readers as
-- one set, computed before the readers are judged; it is used only while the table's read rule is
-- exactly the text it was written for, so a changed rule falls back to itself. The REST reads keep the
-- rule as it is (one conversation, many rows: the per-row test is the cheap one there).

create table realtime.reader_sets (
  table_id regclass not null,
  reader_role text not null,
  read_rule text not null,       -- the read rule (realtime.read_rule) this stands in for, as written
  readers text not null,         -- the function giving the row's readers as uuid[], from the table's row type
  stand_in_rule text not null,   -- the rule over vantry_reader.row_readers, the set above
  primary key (table_id, reader_role)
);
revoke all on realtime.reader_sets from public;
grant select on realtime.reader_sets to authenticator;

-- Everyone who passes the messages read rule for this row, by the same tests: a participant of its
-- conversation (by kind: the group's members; the list's owner and those it is shared with; the two
-- friends, while both friendships stand and neither blocks the other) who is not in a blocked pair
-- with the sender.
create or replace function app_private.message_readers(m public.messages)
returns uuid[]
language plpgsql stable security definer set search_path = '' as $$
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
revoke all on function app_private.message_readers(public.messages) from public;

-- The readers of a row (given as JSON) by its table's stand-in; only the feed's connection calls this.
create or replace function realtime.row_readers(p_tbl regclass, p_role text, p_row jsonb)
returns uuid[]
language plpgsql stable security definer set search_path = pg_catalog as $$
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
$$;
revoke all on function realtime.row_readers(regclass, text, jsonb) from public;
grant execute on function realtime.row_readers(regclass, text, jsonb) to authenticator;

-- As before (0532), but a rule with a stand-in is judged by it, over the row's readers read once.
create or replace function realtime.readers(p_change bigint, p_old boolean, p_role text, p_keys text[], p_uids uuid[],
                                            p_claims jsonb[], p_whole_claims boolean)
returns table (reader text, visible boolean)
language plpgsql set search_path = pg_catalog as $$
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
$$;
revoke all on function realtime.readers(bigint, boolean, text, text[], uuid[], jsonb[], boolean) from public;
grant execute on function realtime.readers(bigint, boolean, text, text[], uuid[], jsonb[], boolean) to authenticator;

-- The messages rule as 0540 wrote it, with the assurance gate every table carries; any other text
-- (a later policy) finds no stand-in and is judged by itself.
insert into realtime.reader_sets (table_id, reader_role, read_rule, readers, stand_in_rule)
select 'public.messages', 'authenticated', r.rule, 'app_private.message_readers(public.messages)',
       '(coalesce(vantry_reader.reader_uid = any (vantry_reader.row_readers), false)) and (vantry_reader.reader_aal_ok)'
  from (select realtime.read_rule('public.messages', 'authenticated') as rule) r
 where r.rule = '(((app_private.is_conversation_participant(conversation_id, vantry_reader.reader_uid) AND '
                '(NOT app_private.is_blocked_pair(sender_id, vantry_reader.reader_uid))))) and (vantry_reader.reader_aal_ok)';
