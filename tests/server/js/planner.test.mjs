// The planner's REST calls as the front end makes them, through the client library and the real REST
// layer: first load with paging, profile reads and saves, upserts and deletes by id, duplicate user
// names, isolation between users, and the second-factor gate on every table.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { freshStep, makeClient, signInByCode, signedIn, sql, totp, uniqueEmail } from "./helpers.mjs";

const collections = {
  tasks: (i) => ({ name: `task ${i}`, category: "Personal", completed_dates: [], progress: { n: i } }),
  trips: (i) => ({ name: `trip ${i}`, start_date: "2026-03-01" }),
  events: (i) => ({ name: `event ${i}`, date: "2026-04-0" + ((i % 9) + 1) }),
  books: (i) => ({ title: `book ${i}`, total_pages: 100 + i, current_page: i }),
  transactions: (i) => ({ name: `txn ${i}`, amount: 10.5 + i, type: i % 2 ? "Income" : "Expense" }),
  custom_themes: (i) => ({ name: `theme ${i}`, bg_color: "#000000", accent: "#ffffff" }),
};

// The front end's first load: every row of the user, oldest first, page by page.
async function readAll(client, table, uid, pageSize) {
  const rows = [];
  for (let from = 0; ; from += pageSize) {
    const { data, error } = await client
      .from(table)
      .select("*")
      .eq("user_id", uid)
      .order("created_at", { ascending: true })
      .order("id", { ascending: true })
      .range(from, from + pageSize - 1);
    assert.equal(error, null, `${table}: ${error?.message}`);
    rows.push(...data);
    if (data.length < pageSize) return rows;
  }
}

test("first load pages every collection in created_at, id order; upsert on id replaces; delete by ids", async () => {
  const { client, uid } = await signedIn("planner");
  for (const [table, make] of Object.entries(collections)) {
    // Five rows in one batch share created_at, so the id decides their order; two more come later.
    const first = [0, 1, 2, 3, 4].map((i) => ({ id: randomUUID(), ...make(i) }));
    const up = await client.from(table).upsert(first, { onConflict: "id" });
    assert.equal(up.error, null, `${table}: ${up.error?.message}`);
    const later = [5, 6].map((i) => ({ id: randomUUID(), ...make(i) }));
    assert.equal((await client.from(table).upsert(later, { onConflict: "id" })).error, null);

    const expected = [...first.map((r) => r.id).sort(), ...later.map((r) => r.id).sort()];
    for (const pageSize of [3, 7, 1000]) {
      const rows = await readAll(client, table, uid, pageSize);
      assert.deepEqual(
        rows.map((r) => r.id),
        expected,
        `${table} with pages of ${pageSize}`,
      );
    }
    const rows = await readAll(client, table, uid, 1000);
    assert.ok(
      rows.every((r) => r.user_id === uid && r.created_at),
      `${table}: server fills user_id and created_at`,
    );

    // The same ids again with changed values: replaced, not added.
    const changed = first.map((r, i) => ({ ...r, ...make(i + 100) }));
    assert.equal((await client.from(table).upsert(changed, { onConflict: "id" })).error, null);
    const after = await readAll(client, table, uid, 1000);
    assert.equal(after.length, 7, table);
    const key = table === "books" ? "title" : "name";
    assert.equal(after.find((r) => r.id === first[0].id)[key], changed[0][key], table);

    const gone = first.slice(0, 3).map((r) => r.id);
    assert.equal((await client.from(table).delete().eq("user_id", uid).in("id", gone)).error, null);
    const left = await readAll(client, table, uid, 1000);
    assert.deepEqual(
      left.map((r) => r.id),
      expected.filter((id) => !gone.includes(id)),
      table,
    );
  }
  // Values keep their types through the round trip.
  const [task] = await readAll(client, "tasks", uid, 1000);
  assert.deepEqual(task.completed_dates, []);
  assert.equal(typeof task.progress, "object");
});

test("the profile row exists from sign-up; saves return the row; a taken user name answers 409 23505", async () => {
  const a = await signedIn("prof-a");
  const b = await signedIn("prof-b");
  const read = await a.client.from("profiles").select("*").eq("id", a.uid).maybeSingle();
  assert.equal(read.error, null);
  assert.equal(read.data.id, a.uid);

  const saved = await a.client
    .from("profiles")
    .update({ name: "Ada", pronouns: ["she", "her"], notification_prefs: { daily: true } })
    .eq("id", a.uid)
    .select();
  assert.equal(saved.error, null);
  assert.equal(saved.data.length, 1);
  assert.deepEqual(
    [saved.data[0].name, saved.data[0].pronouns, saved.data[0].notification_prefs],
    ["Ada", ["she", "her"], { daily: true }],
  );
  // The repair path: an upsert of the own row, returning it.
  const repaired = await a.client.from("profiles").upsert({ id: a.uid, tagline: "hi" }, { onConflict: "id" }).select();
  assert.equal(repaired.error, null);
  assert.equal(repaired.data[0].tagline, "hi");

  const name = "ada_" + randomUUID().slice(0, 8);
  assert.equal((await a.client.from("profiles").update({ username: name }).eq("id", a.uid).select()).error, null);
  const taken = await b.client.from("profiles").update({ username: name.toUpperCase() }).eq("id", b.uid).select();
  assert.equal(taken.status, 409);
  assert.equal(taken.error?.code, "23505");
  assert.equal(sql(`select coalesce(username, '') from public.profiles where id = '${b.uid}'`), "");
});

test("one user can neither read nor change another user's rows or profile", async () => {
  const a = await signedIn("iso-a");
  const b = await signedIn("iso-b");
  const id = randomUUID();
  assert.equal((await a.client.from("tasks").insert({ id, name: "mine" })).error, null);

  assert.deepEqual((await b.client.from("tasks").select("*").eq("id", id)).data, []);
  assert.deepEqual((await b.client.from("profiles").select("*").eq("id", a.uid)).data, []);
  const upd = await b.client.from("tasks").update({ name: "stolen" }).eq("id", id).select();
  assert.deepEqual(upd.data, []);
  await b.client.from("tasks").delete().in("id", [id]);
  await b.client.from("profiles").update({ name: "stolen" }).eq("id", a.uid);
  // Taking over the row by upsert, or writing a row in the other user's name, is refused.
  const takeover = await b.client.from("tasks").upsert({ id, name: "stolen", user_id: b.uid }, { onConflict: "id" });
  assert.ok(takeover.error, "upsert over another user's row");
  const forged = await b.client.from("tasks").insert({ id: randomUUID(), name: "forged", user_id: a.uid });
  assert.equal(forged.error?.code, "42501");

  assert.equal(sql(`select name from public.tasks where id = '${id}'`), "mine");
  assert.equal(sql(`select coalesce(name, '') from public.profiles where id = '${a.uid}'`), "");
  assert.equal(sql(`select count(*) from public.tasks where user_id = '${a.uid}'`), "1");
  // Without a session the anonymous key reads nothing (refused or empty).
  const anon = await makeClient().from("tasks").select("*");
  assert.deepEqual(anon.data ?? [], []);
});

test("a user with a verified factor is refused every table at aal1 and served at aal2", async () => {
  const email = uniqueEmail("gate");
  const client = makeClient();
  const session = await signInByCode(client, email);
  const uid = session.user.id;
  const id = randomUUID();
  assert.equal((await client.from("tasks").insert({ id, name: "before the factor" })).error, null);

  const { data: enrolled } = await client.auth.mfa.enroll({ factorType: "totp" });
  await freshStep();
  const up = await client.auth.mfa.challengeAndVerify({ factorId: enrolled.id, code: totp(enrolled.totp.secret) });
  assert.equal(up.error, null);
  assert.equal((await client.from("tasks").select("id").eq("id", id)).data.length, 1, "aal2 is served");

  // A second sign-in by mail alone stays at aal1.
  await new Promise((r) => setTimeout(r, 2100));
  const weak = makeClient();
  await signInByCode(weak, email);
  const calls = {
    "select tasks": () => weak.from("tasks").select("*"),
    "select profile": () => weak.from("profiles").select("*").eq("id", uid).maybeSingle(),
    "select books": () => weak.from("books").select("*"),
    insert: () => weak.from("tasks").insert({ id: randomUUID(), name: "at aal1" }),
    upsert: () => weak.from("tasks").upsert({ id, name: "at aal1" }, { onConflict: "id" }),
    update: () => weak.from("tasks").update({ name: "changed at aal1" }).eq("id", id),
    delete: () => weak.from("tasks").delete().in("id", [id]),
    "profile save": () => weak.from("profiles").update({ name: "x" }).eq("id", uid).select(),
  };
  for (const [what, call] of Object.entries(calls)) {
    const r = await call();
    assert.equal(r.status, 403, what);
    assert.equal(r.error?.code, "42501", what);
  }
  assert.equal(sql(`select name from public.tasks where id = '${id}'`), "before the factor");
  assert.equal(sql(`select count(*) from public.tasks where user_id = '${uid}'`), "1");
});
