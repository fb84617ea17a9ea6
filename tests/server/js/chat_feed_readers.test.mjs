// Who the change feed lets read a message, asked the way the feed asks (realtime.readers, every reader
// of a change in one call): the messages table's set of readers, read once per change, gives the same
// answer as its read rule for every reader of every kind of conversation, and a changed rule is
// judged by itself. Runs in one transaction that is rolled back, so the database keeps nothing of it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";

const people = [
  "g_owner",
  "g_member",
  "g_left",
  "g_blocker",
  "g_blocked",
  "g_mfa",
  "l_owner",
  "l_shared",
  "l_blocker",
  "l_blocked",
  "f_a",
  "f_b",
  "o_a",
  "o_b",
  "k_a",
  "k_b",
  "stranger",
];

// Every person as a reader with aal1 claims; g_mfa (a verified factor) once more with aal2; and a
// reader with no user at all.
const readersSql = `
  (select array_agg(key order by n), array_agg(uid order by n), array_agg(claims order by n)
     from (select p.name as key, p.id as uid, jsonb_build_object('sub', p.id::text, 'role', 'authenticated', 'aal', 'aal1') as claims, p.n
             from fx_people p
           union all
           select 'g_mfa_aal2', p.id, jsonb_build_object('sub', p.id::text, 'role', 'authenticated', 'aal', 'aal2'), 1000
             from fx_people p where p.name = 'g_mfa'
           union all
           select 'nobody', null, '{"role": "authenticated"}'::jsonb, 1001) r)`;

const answersOf = (table) => `
  create temp table ${table} as
  select coalesce(ch.record, ch.old_record) ->> 'body' as body, ch.type, o.old_image, r.reader, r.visible
    from realtime.changes ch
    cross join (values (false), (true)) o (old_image)
    cross join lateral (select * from ${readersSql} x (keys, uids, claims)) a
    cross join lateral realtime.readers(ch.id, o.old_image, 'authenticated', a.keys, a.uids, a.claims, false) r
   where ch.table_name = 'messages' and ch.id > (select first_change from fx_start)
     and (not o.old_image or ch.type = 'UPDATE') and coalesce(ch.record, ch.old_record) ->> 'body' <> 'open to all';`;

const script = `
begin;
-- Changes are logged only for tables some feed listens to.
insert into realtime.listeners (schema_name, table_name, instance) values ('public', 'messages', gen_random_uuid());
create temp table fx_start as select coalesce(max(id), 0) as first_change from realtime.changes;
create temp table fx_people as select name, gen_random_uuid() as id, n from unnest(array['${people.join("','")}']) with ordinality p (name, n);
create function pg_temp.u(who text) returns uuid language sql as $$ select id from fx_people where name = who $$;
insert into auth.users (id, email) select id, name || '-' || id || '@example.com' from fx_people;
insert into auth.mfa_factors (user_id, status, secret) values (pg_temp.u('g_mfa'), 'verified', 'JBSWY3DPEHPK3PXP');

-- A group: a member who left, one who blocked the sender and one the sender blocked, one with a second factor.
create temp table fx_group as select gen_random_uuid() as id;
insert into public.groups (id, name, created_by) select id, 'Fx', pg_temp.u('g_owner') from fx_group;
insert into public.group_members (group_id, user_id)
  select g.id, pg_temp.u(n) from fx_group g, unnest(array['g_owner', 'g_member', 'g_left', 'g_blocker', 'g_blocked', 'g_mfa']) n;
insert into public.blocked_users (blocker_id, blocked_id) values
  (pg_temp.u('g_blocker'), pg_temp.u('g_owner')), (pg_temp.u('g_owner'), pg_temp.u('g_blocked')),
  (pg_temp.u('l_blocker'), pg_temp.u('l_blocked')), (pg_temp.u('k_a'), pg_temp.u('k_b'));
-- A shared list with a blocked pair among those it is shared with.
insert into public.list_shares (owner_id, owner_name, list_type, list_key, list_name, shared_with_id, permission)
  select pg_temp.u('l_owner'), 'Lou', 'category', 'Groceries', 'Groceries', pg_temp.u(n), 'view'
    from unnest(array['l_shared', 'l_blocker', 'l_blocked']) n;
-- Friends: both ways; one way only; both ways with a block between them.
insert into public.friendships (user_id, friend_id) values
  (pg_temp.u('f_a'), pg_temp.u('f_b')), (pg_temp.u('f_b'), pg_temp.u('f_a')), (pg_temp.u('o_a'), pg_temp.u('o_b')),
  (pg_temp.u('k_a'), pg_temp.u('k_b')), (pg_temp.u('k_b'), pg_temp.u('k_a'));
create temp table fx_conv (name text, id uuid);
with c as (insert into app_private.conversations (kind, group_id) select 'group', id from fx_group returning id)
  insert into fx_conv select 'group', id from c;
with c as (insert into app_private.conversations (kind, list_owner, list_type, list_key, list_name)
           values ('list', pg_temp.u('l_owner'), 'category', 'Groceries', 'Groceries') returning id)
  insert into fx_conv select 'list', id from c;
insert into fx_conv select who, gen_random_uuid() from unnest(array['f_a', 'o_a', 'k_a']) who;
insert into app_private.conversations (id, kind, user_lo, user_hi)
  select c.id, 'friend', least(pg_temp.u(c.name), pg_temp.u(p.other)), greatest(pg_temp.u(c.name), pg_temp.u(p.other))
    from fx_conv c join (values ('f_a', 'f_b'), ('o_a', 'o_b'), ('k_a', 'k_b')) p (who, other) on p.who = c.name;
insert into public.messages (conversation_id, sender_id, body) values
  ((select id from fx_conv where name = 'group'), pg_temp.u('g_owner'), 'g_owner says'),
  ((select id from fx_conv where name = 'group'), pg_temp.u('g_member'), 'g_member says'),
  ((select id from fx_conv where name = 'list'), pg_temp.u('l_blocked'), 'l_blocked says'),
  ((select id from fx_conv where name = 'list'), pg_temp.u('l_owner'), 'l_owner says'),
  ((select id from fx_conv where name = 'f_a'), pg_temp.u('f_a'), 'f_a says'),
  ((select id from fx_conv where name = 'o_a'), pg_temp.u('o_a'), 'o_a says'),
  ((select id from fx_conv where name = 'k_a'), pg_temp.u('k_a'), 'k_a says');
delete from public.group_members where user_id = pg_temp.u('g_left');
update public.messages set body = 'g_member edited' where body = 'g_member says';
delete from public.messages where body = 'l_owner says';

create temp table fx_in_use as
  select count(*) as n from realtime.reader_sets s
   where s.table_id = 'public.messages'::regclass and s.read_rule = realtime.read_rule(s.table_id, s.reader_role);
${answersOf("fx_by_set")}

-- Another rule beside the participants' one: the set no longer stands in for it.
create policy fx_open on public.messages for select to authenticated using (body = 'open to all');
insert into public.messages (conversation_id, sender_id, body)
  values ((select id from fx_conv where name = 'group'), pg_temp.u('g_owner'), 'open to all');
create temp table fx_open as
  select r.reader, r.visible
    from realtime.changes ch
    cross join lateral (select * from ${readersSql} x (keys, uids, claims)) a
    cross join lateral realtime.readers(ch.id, false, 'authenticated', a.keys, a.uids, a.claims, false) r
   where ch.table_name = 'messages' and ch.record ->> 'body' = 'open to all';
drop policy fx_open on public.messages;
delete from public.messages where body = 'open to all';

-- The same changes judged by the read rule itself.
delete from realtime.reader_sets;
${answersOf("fx_by_rule")}

select json_build_object(
  'in_use', (select n from fx_in_use),
  'by_set', (select json_agg(json_build_object('body', body, 'type', type, 'old', old_image, 'reader', reader, 'visible', visible)
                             order by body, type, old_image, reader) from fx_by_set),
  'by_rule', (select json_agg(json_build_object('body', body, 'type', type, 'old', old_image, 'reader', reader, 'visible', visible)
                              order by body, type, old_image, reader) from fx_by_rule),
  'open', (select json_object_agg(reader, visible) from fx_open));
rollback;
`;

function run() {
  const out = execFileSync("psql", [process.env.VANTRY_TEST_DB_URL, "-v", "ON_ERROR_STOP=1", "-AtXq", "-f", "-"], {
    input: script,
    encoding: "utf8",
  });
  return JSON.parse(out.trim());
}

test("a message's readers on the feed are exactly those its read rule lets read it, in every kind of conversation", () => {
  const { in_use, by_set, by_rule, open } = run();
  assert.equal(in_use, 1, "the messages rule is the one the set was written for");
  const everyone = people.length + 2;
  // 7 inserts, 1 update (after and before), 1 delete: each answered for every reader.
  assert.equal(by_set.length, 10 * everyone);
  assert.deepEqual(by_set, by_rule);

  const seen = (body, type = "INSERT", old = false) =>
    by_set
      .filter((r) => r.body === body && r.type === type && r.old === old && r.visible)
      .map((r) => r.reader)
      .sort();
  const cases = [
    // The sender's blocks cut both ways; a leaver, an aal1 token of a user with a factor, a stranger and no user see nothing.
    ["g_owner says", ["g_mfa_aal2", "g_member", "g_owner"]],
    ["g_member says", ["g_blocked", "g_blocker", "g_mfa_aal2", "g_member", "g_owner"]],
    ["l_blocked says", ["l_blocked", "l_owner", "l_shared"]],
    ["l_owner says", ["l_blocked", "l_blocker", "l_owner", "l_shared"], "DELETE"],
    ["f_a says", ["f_a", "f_b"]],
    ["o_a says", []],
    ["k_a says", []],
  ];
  const everyMember = ["g_blocked", "g_blocker", "g_mfa_aal2", "g_member", "g_owner"];
  cases.push(["g_member edited", everyMember, "UPDATE"], ["g_member edited", everyMember, "UPDATE", true]);
  for (const [body, readers, type, old] of cases)
    assert.deepEqual(seen(body, type, old), [...readers].sort(), `${body} ${type ?? ""} ${old ? "before" : ""}`);

  // Under a rule it was not written for, the rule decides: the open message reaches everyone signed in
  // (with the assurance the table asks for), the leaver and the stranger included.
  assert.equal(open.stranger, true);
  assert.equal(open.g_left, true);
  assert.equal(open.g_mfa, false);
});
