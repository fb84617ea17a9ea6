// The store's sync under faults, for SOAK_SECONDS (default 180): page A checks tasks off and on,
// page B adds and deletes tasks (both pages of one user), and an outside writer renames tasks
// through the REST interface. Requests of both pages fail, hang or lose their answer at random;
// the server is restarted (SIGTERM, then SIGKILL, in turn); pages are reloaded, or closed and
// opened again, right after an edit. Each writer owns its own fields, so the expected end state of
// every task follows from the operations: it exists unless B deleted it (a delete is final), its
// name is the writer's last acknowledged rename, and it is done today when A's last toggle said so.
import { spawn } from "node:child_process";
import { openSync, writeFileSync } from "node:fs";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import {
  SERVER_URL,
  STEP_MS,
  launch,
  newAddress,
  passOnboarding,
  signInByCode,
  storedSession,
  waitSignedIn,
} from "../../tests/e2e-auth/harness.mjs";

const SECONDS = Number(process.env.SOAK_SECONDS ?? 180);
const ANON_KEY = process.env.VANTRY_TEST_ANON_KEY;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let seed = 20261215;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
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

async function openPage(person) {
  person.page = await person.context.newPage();
  await injectFaults(person.page);
  await person.page.goto(SERVER_URL + "/");
  await mainLayout(person.page);
}

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};

// The model: what each operation, once the page showed it, must leave in the database.
const tasks = new Map(); // name -> { deleted, done, renamed }
const counts = { adds: 0, deletes: 0, toggles: 0, renames: 0, reloads: 0, closes: 0 };
let seq = 0;

async function visibleTasks(page) {
  return page
    .getByRole("list", { name: "Tasks of the day" })
    .getByRole("button", { name: /^Mark .* (done|not done)$/ })
    .evaluateAll((buttons) => buttons.map((b) => b.getAttribute("aria-label")));
}

async function stepA(a) {
  const labels = await visibleTasks(a.page).catch(() => []);
  const choices = labels.map((l) => l.match(/^Mark (.*) (done|not done)$/)).filter((m) => m && tasks.has(m[1]) && !tasks.get(m[1]).deleted);
  if (choices.length === 0) return;
  const [, name, state] = pick(choices);
  await a.page.getByRole("button", { name: `Mark ${name} ${state}`, exact: true }).click({ timeout: 3000 });
  await a.page.getByRole("button", { name: `Mark ${name} ${state === "done" ? "not done" : "done"}`, exact: true }).waitFor({ timeout: 3000 });
  tasks.get(name).done = state === "done";
  counts.toggles += 1;
}

async function stepB(b) {
  const live = [...tasks].filter(([, t]) => !t.deleted);
  if (live.length < 6 || random() < 0.6) {
    const name = `soak ${++seq}`;
    await b.page.getByRole("button", { name: "Add a task" }).click({ timeout: 3000 });
    await b.page.getByPlaceholder("Task name").fill(name);
    await b.page.getByRole("button", { name: "Add to list" }).click();
    await b.page.getByRole("button", { name: `Mark ${name} done`, exact: true }).waitFor({ timeout: 3000 });
    tasks.set(name, { deleted: false, done: false, renamed: null });
    counts.adds += 1;
    return;
  }
  const labels = await visibleTasks(b.page).catch(() => []);
  const names = labels.map((l) => l.match(/^Mark (.*) (done|not done)$/)?.[1]).filter((n) => n && tasks.has(n) && !tasks.get(n).deleted);
  if (names.length === 0) return;
  const name = pick(names);
  await b.page.getByRole("button", { name: `Delete ${name}`, exact: true }).click({ timeout: 3000 });
  await b.page.getByRole("button", { name: `Delete ${name}`, exact: true }).waitFor({ state: "detached", timeout: 3000 });
  tasks.get(name).deleted = true;
  counts.deletes += 1;
}

async function outsideRename(rest) {
  if (!serverUp) return;
  const live = [...tasks].filter(([, t]) => !t.deleted);
  if (live.length === 0) return;
  const [name, t] = pick(live);
  // The rename writes a column of its own ("tag"): the pages' names stay their handles.
  const tag = `tag ${++seq}`;
  const { data, error } = await rest.from("tasks").update({ tag }).eq("name", name).select("id");
  if (!error && data?.length) {
    t.renamed = tag;
    counts.renames += 1;
  }
}

async function leaveRightAfterEdit(person) {
  if (random() < 0.5) {
    await person.page.reload();
    counts.reloads += 1;
    await mainLayout(person.page);
  } else {
    await person.page.close({ runBeforeUnload: true });
    counts.closes += 1;
    await openPage(person);
  }
}

// ---- the run ------------------------------------------------------------------------------------
const browser = await launch();
const address = newAddress("soak");
const a = await browser.person();
await signInByCode(a.page, address);
await waitSignedIn(a.page);
await passOnboarding(a.page);
await mainLayout(a.page);
await sleep(1200); // one mail per address a second
const b = await browser.person();
await signInByCode(b.page, address);
await waitSignedIn(b.page);
await mainLayout(b.page);
for (const p of [a, b]) await injectFaults(p.page);
const session = await storedSession(a.page);
const rest = createClient(SERVER_URL, ANON_KEY, {
  auth: { persistSession: false, autoRefreshToken: false },
  realtime: { transport: WebSocket },
  global: { headers: { Authorization: `Bearer ${session.access_token}` } },
});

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
    const r = random();
    if (r < 0.4) await stepA(a);
    else if (r < 0.85) await stepB(b);
    else await outsideRename(rest);
    if (random() < 0.06) await leaveRightAfterEdit(random() < 0.5 ? a : b);
    // B's additions reach A at A's next load; an occasional reload keeps A's list fresh.
    if (random() < 0.03) {
      await a.page.reload();
      await mainLayout(a.page);
    }
  } catch (error) {
    errors += 1;
    if (errors % 10 === 1) console.error("soak step:", error.message.split("\n")[0]);
    for (const p of [a, b]) {
      if (p.page.isClosed()) await openPage(p).catch(() => {});
    }
  }
}

// Faults off; both pages start again (replaying what they kept) and get time to send the rest.
injecting = false;
for (const p of [a, b]) {
  await p.page.reload().catch(() => {});
  await mainLayout(p.page).catch(() => {});
}
const pendingLeft = async () => {
  let left = 0;
  for (const p of [a, b]) {
    left += await p.page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("vantry.pending.")).length);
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
let resurrected = 0;
let duplicated = 0;
for (const [name, t] of tasks) {
  const found = byName.get(name) ?? [];
  if (found.length > 1) duplicated += found.length - 1;
  if (t.deleted) {
    if (found.length > 0) resurrected += 1;
    continue;
  }
  if (found.length === 0) {
    lost += 1; // the add (and whatever followed it)
    continue;
  }
  const row = found[0];
  if (Boolean(row.completed_dates?.includes(day)) !== t.done) lost += 1;
  if (t.renamed && row.tag !== t.renamed) lost += 1;
}
const unknown = rows.filter((r) => !tasks.has(r.name)).length;
console.log(
  JSON.stringify(
    {
      seconds: SECONDS,
      operations: counts,
      faults,
      restarts,
      stepErrors: errors,
      pendingLeft: left,
      tasks: tasks.size,
      lost,
      resurrected,
      duplicated,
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
