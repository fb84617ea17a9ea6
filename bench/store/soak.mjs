// The store's sync under faults, for SOAK_SECONDS (default 180), in one of two scenarios
// (SOAK_SCENARIO):
// - "planner": page A checks tasks off and on, page B adds and deletes tasks (both pages of one
//   user), and an outside writer tags tasks through the REST interface.
// - "shared": the owner's page A checks off and on, and the owner's page B adds and deletes, the
//   tasks of a list kind shared with edit rights; the recipient, in the shared view, adds items and
//   checks its own items off and on; the outside writer tags them all.
// Requests of every page fail, hang or lose their answer at random; the server is restarted
// (SIGTERM, then SIGKILL, in turn); pages are reloaded, or closed and opened again, right after an
// edit. Each writer owns its own fields, so the expected end state of every task follows from the
// operations: it exists unless its adder deleted it (a delete is final), its tag is the outside
// writer's last acknowledged one, and it is done today when its toggler's last toggle said so.
// Every task row write is recorded by a trigger (soak-trace.sql): a task written again after its
// delete is "back", two rows for one added task are "doubled". At the end every page is reloaded and
// what it shows is compared with the database.
import { execFileSync, spawn } from "node:child_process";
import { openSync, writeFileSync } from "node:fs";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { SERVER_URL, newAddress } from "../../tests/support/backend.mjs";
import { STEP_MS } from "../../tests/support/wait.mjs";
import { launch, passOnboarding, signInByCode, storedSession, waitSignedIn } from "../../tests/support/browser.mjs";

const SECONDS = Number(process.env.SOAK_SECONDS ?? 180);
const SCENARIO = process.env.SOAK_SCENARIO ?? "planner";
if (!["planner", "shared"].includes(SCENARIO)) throw new Error(`unknown SOAK_SCENARIO ${SCENARIO}`);
const ANON_KEY = process.env.VANTRY_TEST_ANON_KEY;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let seed = Number(process.env.SOAK_SEED ?? 20261215);
const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
const pick = (list) => list[Math.floor(random() * list.length)];

// ---- the server, restarted by the soak ----------------------------------------------------------
let serverPid = Number(process.env.SOAK_SERVER_PID);
let serverUp = true;
const restarts = { SIGTERM: 0, SIGKILL: 0 };
async function restartServer(signal) {
  serverUp = false;
  try {
    process.kill(serverPid, signal);
  } catch {}
  for (let i = 0; i < 100; i++) {
    try {
      process.kill(serverPid, 0);
      await sleep(50);
    } catch {
      break;
    }
  }
  restarts[signal] += 1;
  await sleep(500 + random() * 1500);
  const log = openSync(process.env.SOAK_SERVER_LOG, "a");
  const child = spawn(process.env.SOAK_SERVER_BIN, [], {
    env: { ...process.env, VANTRY_SETTINGS_FILE: process.env.SOAK_SETTINGS },
    stdio: ["ignore", log, log],
    detached: true,
  });
  child.unref();
  serverPid = child.pid;
  writeFileSync(process.env.SOAK_PID_FILE, String(serverPid));
  for (let i = 0; i < 200; i++) {
    try {
      if ((await fetch(`${SERVER_URL}/auth/v1/health`)).ok) break;
    } catch {}
    await sleep(50);
  }
  serverUp = true;
}

// ---- faults on a page's requests to the REST interface ------------------------------------------
const faults = { failed: 0, slow: 0, unanswered: 0 };
let injecting = true;
async function injectFaults(page) {
  await page.route(`${SERVER_URL}/rest/v1/**`, async (route) => {
    const r = random();
    try {
      if (!injecting || r < 0.75) return await route.continue();
      if (r < 0.85) {
        faults.failed += 1;
        return await route.fulfill({ status: 503, contentType: "application/json", body: '{"message":"unavailable"}' });
      }
      if (r < 0.93) {
        faults.slow += 1;
        await sleep(1000 + random() * 3000);
        return await route.continue();
      }
      faults.unanswered += 1;
      await route.fetch();
      await route.abort("connectionreset");
    } catch {
      // The page went away meanwhile.
    }
  });
}

// ---- the pages ----------------------------------------------------------------------------------
const mainLayout = (page) => page.getByRole("navigation", { name: "Main" }).waitFor({ timeout: STEP_MS * 2 });
const KIND = "Grocery";

/** Brings a page to the screen its person works on (Today, the list kind, the shared view). */
async function toScreen(person) {
  await mainLayout(person.page);
  if (person.screen === "today") return;
  const page = person.page;
  await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Lists" }).click();
  if (person.screen === "kind") {
    await page.locator(`[data-kind="${KIND}"]`).click();
    await page.getByRole("heading", { name: KIND }).first().waitFor({ timeout: STEP_MS });
  } else {
    await page.locator("[data-share-card]").filter({ hasText: KIND }).click();
    await page.getByRole("button", { name: "Add item" }).waitFor({ timeout: STEP_MS });
  }
}

async function openPage(person) {
  person.page = await person.context.newPage();
  await injectFaults(person.page);
  await person.page.goto(SERVER_URL + "/");
  await toScreen(person);
}

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

// The model: what each operation, once the page showed it, must leave in the database.
const tasks = new Map(); // name -> { deleted, done, tagged, toggler }
const counts = { adds: 0, retriedAdds: 0, deletes: 0, toggles: 0, retriedToggles: 0, tags: 0, reloads: 0, closes: 0 };
let seq = 0;

/** The tasks a page shows, with whether each is done, as "name" -> done. */
async function shown(person) {
  const page = person.page;
  if (person.screen === "shared") {
    return new Map(
      await page
        .locator("[data-item]")
        .evaluateAll((rows) => rows.map((r) => [r.getAttribute("data-item"), r.hasAttribute("data-done")])),
    );
  }
  const scope =
    person.screen === "today" ? page.getByRole("list", { name: "Tasks of the day" }) : page.locator("[data-task]");
  const labels = await scope
    .getByRole("button", { name: person.screen === "today" ? /^Mark .* (done|not done)$/ : /^(Complete|Undo) / })
    .evaluateAll((buttons) => buttons.map((b) => b.getAttribute("aria-label")));
  const out = new Map();
  for (const label of labels) {
    const m =
      person.screen === "today" ? label.match(/^Mark (.*?) (not done|done)$/) : label.match(/^(Complete|Undo) (.*)$/);
    if (!m) continue;
    if (person.screen === "today") out.set(m[1], m[2] === "not done");
    else out.set(m[2], m[1] === "Undo");
  }
  return out;
}

const toggleLabel = (person, name, done) =>
  person.screen === "today" ? `Mark ${name} ${done ? "not done" : "done"}` : `${done ? "Undo" : "Complete"} ${name}`;

/** Checks one of the person's own tasks off, or back on. */
async function toggle(person) {
  const visible = await shown(person).catch(() => new Map());
  const choices = [...visible].filter(([name]) => tasks.get(name)?.toggler === person.name && !tasks.get(name).deleted);
  if (choices.length === 0) return;
  const [name, done] = pick(choices);
  const button = (state) => person.page.getByRole("button", { name: toggleLabel(person, name, state), exact: true });
  if (person.screen !== "shared") {
    await button(done).click({ timeout: 3000 });
    await button(!done).waitFor({ timeout: 3000 });
    tasks.get(name).done = !done;
    counts.toggles += 1;
    return;
  }
  // The shared view sends a tick once and reads the list after it: the person waits for that, and
  // ticks again (twice at most) when the item shows its old state again.
  for (let press = 0; ; press++) {
    const answered = person.page
      .waitForResponse((r) => r.url().includes("/rpc/toggle_shared_task_complete"), { timeout: 6000 })
      .catch(() => null);
    await button(done).click({ timeout: 3000 });
    await button(!done).waitFor({ timeout: 3000 });
    await answered;
    await sleep(800);
    if (!(await button(done).isVisible())) break;
    if (press >= 2) throw new Error(`${name}: the tick did not hold`);
    counts.retriedToggles += 1;
  }
  tasks.get(name).done = !done;
  counts.toggles += 1;
}

/** Adds a task as the person's screen does; a recipient presses Add again while the item has not shown. */
async function add(person, toggler) {
  const page = person.page;
  const name = `${person.name} ${++seq}`;
  const row = person.screen === "shared" ? page.locator(`[data-item="${name}"]`) : null;
  if (person.screen === "today") {
    await page.getByRole("button", { name: "Add a task" }).click({ timeout: 3000 });
    await page.getByPlaceholder("Task name").fill(name);
    await page.getByRole("button", { name: "Add to list" }).click();
    await page.getByRole("button", { name: `Mark ${name} done`, exact: true }).waitFor({ timeout: 3000 });
  } else if (person.screen === "kind") {
    await page.getByRole("button", { name: `Add to ${KIND}` }).click({ timeout: 3000 });
    await page.getByLabel("Task name").fill(name);
    await page.getByRole("button", { name: "Add to list" }).click();
    await page.locator(`[data-task="${name}"]`).waitFor({ timeout: 3000 });
  } else {
    if (!(await page.getByLabel("Item name").isVisible()))
      await page.getByRole("button", { name: "Add item" }).click({ timeout: 3000 });
    await page.getByLabel("Item name").fill(name);
    for (let press = 0; ; press++) {
      await page.getByRole("button", { name: "Add", exact: true }).click({ timeout: 3000 });
      try {
        await row.waitFor({ timeout: 3000 });
        break;
      } catch (error) {
        // The form keeps the text after a failure; the person tries again, twice at most.
        if (
          press >= 2 ||
          (await page
            .getByLabel("Item name")
            .inputValue()
            .catch(() => "")) !== name
        )
          throw error;
        counts.retriedAdds += 1;
      }
    }
  }
  tasks.set(name, { deleted: false, done: false, tagged: null, toggler, adder: person.name });
  counts.adds += 1;
}

/** Deletes one of the tasks the person added. */
async function remove(person) {
  const visible = await shown(person).catch(() => new Map());
  const names = [...visible.keys()].filter((n) => tasks.get(n)?.adder === person.name && !tasks.get(n).deleted);
  if (names.length === 0) return;
  const name = pick(names);
  const scope = person.screen === "kind" ? person.page.locator(`[data-task="${name}"]`) : person.page;
  if (person.screen === "kind") await scope.hover({ timeout: 3000 });
  await scope.getByRole("button", { name: `Delete ${name}`, exact: true }).click({ timeout: 3000 });
  await person.page
    .getByRole("button", { name: `Delete ${name}`, exact: true })
    .waitFor({ state: "detached", timeout: 3000 });
  tasks.get(name).deleted = true;
  counts.deletes += 1;
}

async function outsideTag(rest) {
  if (!serverUp) return;
  const live = [...tasks].filter(([, t]) => !t.deleted);
  if (live.length === 0) return;
  const [name, t] = pick(live);
  // The tag is a column of its own: the pages' names stay their handles.
  const tag = `tag ${++seq}`;
  const { data, error } = await rest.from("tasks").update({ tag }).eq("name", name).select("id");
  if (!error && data?.length) {
    t.tagged = tag;
    counts.tags += 1;
  }
}

async function leaveRightAfterEdit(person) {
  if (random() < 0.5) {
    await person.page.reload();
    counts.reloads += 1;
    await toScreen(person);
  } else {
    await person.page.close({ runBeforeUnload: true });
    counts.closes += 1;
    await openPage(person);
  }
}

// ---- signing in ---------------------------------------------------------------------------------
const browser = await launch();

async function signedIn(name, address, screen, first = true) {
  const person = { name, screen, ...(await browser.person()) };
  await signInByCode(person.page, address);
  await waitSignedIn(person.page);
  if (first) await passOnboarding(person.page);
  await mainLayout(person.page);
  await sleep(1200); // one mail per address a second, and the onboarding name saved
  return person;
}

function restClient(token) {
  return createClient(SERVER_URL, ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
    global: { headers: { Authorization: `Bearer ${token}` } },
  });
}

/** The people of the scenario and what each does in a step. */
async function cast() {
  const owner = newAddress("soak");
  if (SCENARIO === "planner") {
    const a = await signedIn("A", owner, "today");
    const b = await signedIn("B", owner, "today", false);
    // B's additions are toggled by A.
    const steps = [
      [0.4, () => toggle(a)],
      [
        0.45,
        () =>
          tasks.size - [...tasks.values()].filter((t) => t.deleted).length < 6 || random() < 0.6
            ? add(b, "A")
            : remove(b),
      ],
    ];
    return { people: [a, b], refresher: a, steps };
  }
  const a = await signedIn("A", owner, "kind");
  await toScreen(a);
  await a.page.getByRole("button", { name: `Add to ${KIND}` }).waitFor({ timeout: STEP_MS });
  // The list kind shared with edit rights, the recipient joins by the link.
  await a.page.getByRole("button", { name: "Share" }).click();
  const dialog = a.page.getByRole("dialog");
  await dialog.getByRole("button", { name: "Can edit" }).click();
  await dialog.getByRole("button", { name: "Create invite link" }).click();
  const link = await dialog.getByLabel("Invite link").inputValue();
  await dialog.getByRole("button", { name: "Close" }).click();
  const r = await signedIn("R", newAddress("soak-recipient"), "shared");
  await r.page.goto(link);
  await mainLayout(r.page);
  const banner = r.page.getByRole("region", { name: "List invite" });
  await banner.getByRole("button", { name: "Accept" }).click();
  await banner.waitFor({ state: "detached", timeout: STEP_MS });
  await toScreen(r);
  const b = await signedIn("B", owner, "kind", false);
  await toScreen(b);
  const steps = [
    [0.3, () => toggle(a)],
    [0.3, () => (random() < 0.6 ? add(b, "A") : remove(b))],
    [0.25, () => (random() < 0.5 ? add(r, "R") : toggle(r))],
  ];
  return { people: [a, b, r], refresher: a, steps };
}

// ---- the run ------------------------------------------------------------------------------------
const { people, refresher, steps } = await cast();
for (const p of people) await injectFaults(p.page);
const session = await storedSession(people[0].page);
const rest = restClient(session.access_token);

const started = Date.now();
let nextRestart = started + 25_000;
let signal = "SIGTERM";
let errors = 0;
while (Date.now() - started < SECONDS * 1000) {
  try {
    if (Date.now() > nextRestart) {
      await restartServer(signal);
      signal = signal === "SIGTERM" ? "SIGKILL" : "SIGTERM";
      nextRestart = Date.now() + 20_000 + random() * 15_000;
    }
    let r = random();
    const step = steps.find(([share]) => (r -= share) < 0);
    if (step) await step[1]();
    else await outsideTag(rest);
    if (random() < 0.06) await leaveRightAfterEdit(pick(people));
    // Others' additions reach the owner's pages at their next load; an occasional reload keeps A fresh.
    if (random() < 0.03) {
      await refresher.page.reload();
      await toScreen(refresher);
    }
  } catch (error) {
    errors += 1;
    if (errors % 10 === 1) console.error("soak step:", error.message.split("\n")[0]);
    for (const p of people) {
      if (p.page.isClosed()) await openPage(p).catch(() => {});
    }
  }
}

// Faults off; every page starts again (replaying what it kept) and gets time to send the rest.
injecting = false;
const reloadAll = async () => {
  for (const p of people) {
    await p.page.reload().catch(() => {});
    await toScreen(p).catch((e) => console.error(`${p.name} did not come back:`, e.message.split("\n")[0]));
  }
};
await reloadAll();
const pendingLeft = async () => {
  let left = 0;
  for (const p of people) {
    left += await p.page
      .evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("vantry.pending.")).length)
      .catch(() => 1);
  }
  return left;
};
for (let i = 0; i < 60 && (await pendingLeft()) > 0; i++) await sleep(500);
const left = await pendingLeft();

const { data: rows, error } = await rest.from("tasks").select("id, name, tag, completed_dates");
if (error) throw new Error(`final read failed: ${error.message}`);
const byName = new Map();
for (const row of rows) byName.set(row.name, [...(byName.get(row.name) ?? []), row]);
const day = today();
let lost = 0;
let back = 0;
let doubled = 0;
const suspects = new Set();
for (const [name, t] of tasks) {
  const found = byName.get(name) ?? [];
  if (t.deleted) {
    if (found.length > 0) ((back += 1), suspects.add(name));
    continue;
  }
  const row = found[0];
  const faults = [
    !row,
    row && Boolean(row.completed_dates?.includes(day)) !== t.done,
    row && t.tagged && row.tag !== t.tagged,
  ];
  const n = faults.filter(Boolean).length;
  if (n) ((lost += n), suspects.add(name));
}

// The trace: every write of a task row, as the database saw it.
const sql = (query) => execFileSync("psql", [process.env.SOAK_DB_URL, "-XAtqc", query], { encoding: "utf8" }).trim();
const trace = JSON.parse(
  sql(
    "select coalesce(json_agg(json_build_object('n', n, 'op', op, 'id', id, 'name', name, 'done', done_today, 'tag', tag) order by n), '[]') from soak_writes",
  ),
);
const idsByName = new Map();
const deletedIds = new Set();
let tracedBack = 0;
for (const w of trace) {
  if (w.op === "INSERT") idsByName.set(w.name, new Set([...(idsByName.get(w.name) ?? []), w.id]));
  if (w.op === "DELETE") deletedIds.add(w.id);
  else if (deletedIds.has(w.id)) ((tracedBack += 1), suspects.add(w.name));
}
for (const [name, ids] of idsByName) if (ids.size > 1) ((doubled += ids.size - 1), suspects.add(name));
back = Math.max(back, tracedBack);

// Every page, reloaded once more, against the database.
await reloadAll();
await sleep(1500);
const stored = new Map(rows.map((r) => [r.name, Boolean(r.completed_dates?.includes(day))]));
const pagesDiffer = {};
for (const p of people) {
  const seen = await shown(p).catch(() => new Map());
  const differ = [];
  for (const [name, done] of stored) if (seen.get(name) !== done) differ.push([name, done, seen.get(name)]);
  for (const [name, done] of seen) if (!stored.has(name)) differ.push([name, undefined, done]);
  pagesDiffer[p.name] = differ.length;
  if (differ.length)
    console.error(`${p.name} differs from the database ([task, stored, shown]):`, JSON.stringify(differ.slice(0, 5)));
}
for (const name of [...suspects].slice(0, 5)) {
  console.error(
    `trace of "${name}":`,
    JSON.stringify(trace.filter((w) => w.name === name || (idsByName.get(name) ?? new Set()).has(w.id))),
  );
}

const unknown = rows.filter((r) => !tasks.has(r.name)).length;
console.log(
  JSON.stringify(
    {
      scenario: SCENARIO,
      seconds: SECONDS,
      seed: Number(process.env.SOAK_SEED ?? 20261215),
      operations: counts,
      faults,
      restarts,
      stepErrors: errors,
      pendingLeft: left,
      tasks: tasks.size,
      rowWritesTraced: trace.length,
      lost,
      back,
      doubled,
      pagesDifferFromDatabase: pagesDiffer,
      unknownRows: unknown,
    },
    null,
    2,
  ),
);
await browser.close();
try {
  process.kill(serverPid, "SIGTERM");
} catch {}
process.exit(0);
