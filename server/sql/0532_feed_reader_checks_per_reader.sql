-- The feed's check of many readers spends its time per reader: the assurance rule is one join instead
-- of a lookup per reader, and the readers whose user id is not their claims' "sub" are left out inside
-- the one statement that evaluates the rule instead of in a copy of the readers made before it.

-- The assurance rule of auth.aal_ok() for many callers: an aal2 session, or a user with no verified
-- factor. Each caller is given by its claims and its user (the claims' "sub" as a user id, or null);
-- the answers are in the order given.
drop function if exists auth.aal_ok_many(jsonb[]);
create or replace function auth.aal_ok_many(p_uids uuid[], p_claims jsonb[])
returns boolean[]
language plpgsql stable security definer set search_path = '' as $$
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
revoke all on function auth.aal_ok_many(uuid[], jsonb[]) from public;
grant execute on function auth.aal_ok_many(uuid[], jsonb[]) to authenticator;

-- As before: stages change `p_change` (the row after it, or before it when `p_old`) unless the table
-- still holds that row, and answers, for each reader of role `p_role` (key, user id, claims, which are
-- only "sub", "role" and "aal" unless `p_whole_claims`), whether that reader may read the row. The
-- staging is undone before it returns. A reader it does not answer (its id is not its claims' "sub" as
-- written; a rule it cannot write, or one that failed) is for the one-by-one check. A change that
-- cannot be staged is sent to nobody.
create or replace function realtime.readers(p_change bigint, p_old boolean, p_role text, p_keys text[], p_uids uuid[],
                                            p_claims jsonb[], p_whole_claims boolean)
returns table (reader text, visible boolean)
language plpgsql set search_path = pg_catalog as $$
declare
  c realtime.changes;
  tbl regclass;
  rule text;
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
  begin
    if not (case when p_old then realtime.stage_old(p_change)
                 else realtime.row_is_current(p_change) or realtime.stage(p_change) end) then
      execute format('select array_agg(r.key), array_agg(false) from unnest($1, $2, $3) as r(key, uid, claims) where %s',
                     same_user)
        into answered, answers using p_keys, p_uids, p_claims;
      raise sqlstate 'VR001';
    end if;
    begin
      perform set_config('request.jwt.claims', '{', true);
      perform set_config('role', p_role, true);
      execute format('select array_agg(vantry_reader.reader_key), array_agg(coalesce(%s, false)) '
                     '  from jsonb_populate_record(null::%s, $1) as %I, '
                     '       (select r.key as reader_key, r.uid as reader_uid, coalesce(r.claims ->> ''role'', ''anon'') as reader_role, '
                     '               r.claims as reader_claims, $5[r.n] as reader_aal_ok '
                     '          from unnest($2, $3, $4) with ordinality as r(key, uid, claims, n) where %s) as vantry_reader',
                     rule, tbl, (select relname from pg_class where oid = tbl), same_user)
        into answered, answers
        using case when p_old then c.old_record else coalesce(c.record, c.old_record) end, p_keys, p_uids, p_claims, assured;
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
