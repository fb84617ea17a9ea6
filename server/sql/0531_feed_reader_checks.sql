-- The change feed checks one change for all its readers in one statement. A table's read rules (its
-- row-level policies) mostly ask who the caller is only through auth.uid(), auth.jwt(), auth.role()
-- and auth.aal_ok(); such a rule, with those calls replaced by columns of a list of readers, answers
-- for every reader at once. Whatever else asks for the caller's claims during that statement meets
-- claims that cannot be read and fails it, and the feed then checks those readers one at a time under
-- their own role and claims, as before. Nothing here is callable by clients.

-- The assurance rule of auth.aal_ok() for many callers at once, in the order given: an aal2 session,
-- or a user with no verified factor. auth.aal_ok() keeps its own copy of the rule: it runs in every
-- statement of every request, and calling this from it costs each request more than the rule itself.
create or replace function auth.aal_ok_many(p_claims jsonb[])
returns table (n bigint, ok boolean)
language plpgsql stable security definer set search_path = '' as $$
begin
  return query
    select c.n,
           case when coalesce(c.claims ->> 'aal', 'aal1') = 'aal2' then true
                else not exists (select 1 from auth.mfa_factors f
                                  where f.user_id = nullif(c.claims ->> 'sub', '')::uuid and f.status = 'verified')
           end
      from unnest(p_claims) with ordinality as c(claims, n);
end
$$;
revoke all on function auth.aal_ok_many(jsonb[]) from public;
grant execute on function auth.aal_ok_many(jsonb[]) to authenticator;

-- The read rule of `tbl` for `p_role` as one condition over a row of the table (named as the table)
-- and a reader `vantry_reader` (reader_uid, reader_role, reader_claims, reader_aal_ok: names no table's
-- column is likely to share, since the rule's own columns are not qualified); null when it cannot be
-- written so (then the readers are checked one by one). Deparsed and run under search_path
-- pg_catalog, so every name in it is qualified.
create or replace function realtime.read_rule(tbl regclass, p_role text)
returns text
language plpgsql stable set search_path = pg_catalog as $$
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
revoke all on function realtime.read_rule(regclass, text) from public;
grant execute on function realtime.read_rule(regclass, text) to authenticator;

-- Whether the table still holds the row of insert or update `p_change` exactly as it was then: such a
-- row needs no staging, so checks of one change on several connections at once do not wait on each
-- other's writes.
create or replace function realtime.row_is_current(p_change bigint) returns boolean
language plpgsql stable security definer set search_path = pg_catalog, pg_temp as $$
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
$$;
revoke all on function realtime.row_is_current(bigint) from public;
grant execute on function realtime.row_is_current(bigint) to authenticator;

-- For the sender only. Stages change `p_change` (the row after it, or before it when `p_old`) as
-- realtime.stage does, unless the table still holds that row, and answers, for each reader of role
-- `p_role` (key, user id, claims, which are only "sub", "role" and "aal" unless `p_whole_claims`),
-- whether that reader may read the row. The staging is undone before it returns. A reader it does not
-- answer (its id is not its claims' "sub" as written; a rule it cannot write, or one that failed) is
-- for the one-by-one check. A change that cannot be staged is sent to nobody.
create or replace function realtime.readers(p_change bigint, p_old boolean, p_role text, p_keys text[], p_uids uuid[],
                                            p_claims jsonb[], p_whole_claims boolean)
returns table (reader text, visible boolean)
language plpgsql set search_path = pg_catalog as $$
declare
  c realtime.changes;
  tbl regclass;
  rule text;
  keys text[];
  uids uuid[];
  claims jsonb[];
  assured boolean[];
  outcome jsonb;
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
  -- Only readers whose user id is their claims' "sub" as written, or who name none, are answered.
  select array_agg(r.key order by r.n), array_agg(r.uid order by r.n), array_agg(r.claims order by r.n)
    into keys, uids, claims
    from unnest(p_keys, p_uids, p_claims) with ordinality as r(key, uid, claims, n)
   where (r.uid is null and coalesce(r.claims ->> 'sub', '') = '') or r.uid::text = r.claims ->> 'sub';
  if keys is null then
    return;
  end if;
  select array_agg(x.ok order by x.n) into assured from auth.aal_ok_many(claims) x;
  begin
    if not (case when p_old then realtime.stage_old(p_change)
                 else realtime.row_is_current(p_change) or realtime.stage(p_change) end) then
      outcome := (select jsonb_object_agg(k, false) from unnest(keys) k);
      raise sqlstate 'VR001';
    end if;
    begin
      perform set_config('request.jwt.claims', '{', true);
      perform set_config('role', p_role, true);
      execute format('select jsonb_object_agg(vantry_reader.reader_key, coalesce(%s, false)) '
                     '  from jsonb_populate_record(null::%s, $1) as %I, '
                     '       (select r.key as reader_key, r.uid as reader_uid, coalesce(r.claims ->> ''role'', ''anon'') as reader_role, '
                     '               r.claims as reader_claims, $5[r.n] as reader_aal_ok '
                     '          from unnest($2, $3, $4) with ordinality as r(key, uid, claims, n)) as vantry_reader',
                     rule, tbl, (select relname from pg_class where oid = tbl))
        into outcome
        using case when p_old then c.old_record else coalesce(c.record, c.old_record) end, keys, uids, claims, assured;
    exception when others then
      outcome := null; -- checked one by one
    end;
    raise sqlstate 'VR001';
  exception when sqlstate 'VR001' then
    null; -- the staging and the role are undone
  end;
  return query select j.key, j.value::boolean from jsonb_each(outcome) j;
end
$$;
revoke all on function realtime.readers(bigint, boolean, text, text[], uuid[], jsonb[], boolean) from public;
grant execute on function realtime.readers(bigint, boolean, text, text[], uuid[], jsonb[], boolean) to authenticator;
