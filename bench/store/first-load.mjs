// First load of a large planner (5,000 tasks, 500 transactions) in Chromium against the real server:
// time from navigation to the main layout (the store's `loaded`), bytes transferred, then the bytes
// of one check-off. Run through bench/store/first-load.sh, which starts the server.
import { spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { newAddress } from "../../tests/support/backend.mjs";
import { STEP_MS } from "../../tests/support/wait.mjs";
import { launch, passOnboarding, signInByCode, storedSession, waitSignedIn } from "../../tests/support/browser.mjs";

const DB_URL = process.env.VANTRY_TEST_DB_URL ?? "";
if (!DB_URL) throw new Error("set VANTRY_TEST_DB_URL to the server's database");
const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const TASKS = 5000;
const TRANSACTIONS = 500;
const CHECK_OFF = "Call the bank";

// ---- seed ------------------------------------------------------------------------------------
const pad = (n) => String(n).padStart(2, "0");
const key = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const daysAgo = (n) => {
  const d = new Date();
  d.setHours(12, 0, 0, 0);
  d.setDate(d.getDate() - n);
  return d;
};
const pick = (list, i) => list[i % list.length];
const categories = ["Self-Care", "Business", "Home", "Personal", "Health"];
const urgencies = ["Low", "Medium", "High"];
const verbs = ["Call", "Email", "Buy", "Fix", "Plan", "Clean", "Read", "Book", "Pay", "Sort", "Write", "Check"];
const things = [
  "the dentist",
  "groceries",
  "the boiler",
  "taxes",
  "the garden",
  "notes",
  "tickets",
  "rent",
  "photos",
  "the report",
];
// Recurring tasks are a few; most of a long-kept planner is finished one-time tasks.
const recurring = [
  ["Daily", 40, 1],
  ["Weekly", 60, 7],
  ["Every Other Day", 30, 2],
  ["Monthly", 50, 30],
  ["Seasonal", 20, 91],
];

function seedTasks(userId) {
  const rows = [];
  const task = (fields) => ({
    id: randomUUID(),
    user_id: userId,
    category: pick(categories, rows.length),
    urgency: pick(urgencies, rows.length * 7),
    due_time:
      rows.length % 4 === 0 ? `${pad(8 + (rows.length % 10))}:${pick(["00", "15", "30", "45"], rows.length)}` : null,
    completed_dates: [],
    tag: null,
    workout_type: null,
    exercise_type: null,
    duration_min: null,
    trip_id: null,
    event_id: null,
    target_count: null,
    progress: {},
    completed_by: {},
    ...fields,
  });
  rows.push(task({ name: CHECK_OFF, frequency: "One-time", start_date: key(daysAgo(0)), category: "Business" }));
  for (const [frequency, count, step] of recurring) {
    for (let i = 0; i < count; i++) {
      const startAgo = 60 + ((i * 37) % 600);
      const done = [];
      for (let ago = startAgo; ago > 0 && done.length < 60; ago -= step)
        if ((ago + i) % 5) done.push(key(daysAgo(ago)));
      const workout = rows.length % 9 === 0;
      const counted = !workout && rows.length % 11 === 0;
      rows.push(
        task({
          name: `${pick(verbs, i)} ${pick(things, i * 3 + count)} (${frequency.toLowerCase()} ${i + 1})`,
          frequency,
          start_date: key(daysAgo(startAgo)),
          completed_dates: done,
          ...(workout
            ? {
                category: "Health",
                tag: "Workout",
                workout_type: "Strength",
                exercise_type: "Weights",
                duration_min: 45,
              }
            : {}),
          ...(counted ? { target_count: 8, progress: Object.fromEntries(done.slice(-10).map((d) => [d, 8])) } : {}),
        }),
      );
    }
  }
  for (let i = 0; rows.length < TASKS; i++) {
    // Two years back, a few weeks ahead; most past ones done.
    const ago = 730 - Math.floor((i * 751) / (TASKS - 200));
    const start = key(daysAgo(ago));
    rows.push(
      task({
        name: `${pick(verbs, i * 5)} ${pick(things, i)} #${i + 1}`,
        frequency: "One-time",
        start_date: start,
        completed_dates: ago > 0 && i % 7 !== 0 ? [start] : [],
      }),
    );
  }
  return rows;
}

function seedTransactions(userId) {
  const names = [
    "Salary",
    "Rent",
    "Groceries",
    "Coffee",
    "Train pass",
    "Books",
    "Dinner out",
    "Electricity",
    "Gift",
    "Refund",
  ];
  return Array.from({ length: TRANSACTIONS }, (_, i) => {
    const name = pick(names, i);
    const income = name === "Salary" || name === "Refund";
    return {
      id: randomUUID(),
      user_id: userId,
      name,
      amount: income ? (2400 + (i % 13) * 17.5).toFixed(2) : (3 + ((i * 7919) % 25000) / 100).toFixed(2),
      type: income ? "Income" : "Expense",
      category: income ? "Work" : pick(["Food", "Home", "Transport", "Leisure"], i),
      date: key(daysAgo(Math.floor((i * 730) / TRANSACTIONS))),
    };
  });
}

function psql(sql, stdin = "") {
  return new Promise((resolve, reject) => {
    const child = spawn("psql", [DB_URL, "-qXAt", "-v", "ON_ERROR_STOP=1", "-c", sql], {
      stdio: ["pipe", "pipe", "pipe"],
    });
    let out = "";
    let err = "";
    child.stdout.on("data", (c) => (out += c));
    child.stderr.on("data", (c) => (err += c));
    child.on("close", (code) => (code === 0 ? resolve(out.trim()) : reject(new Error(`psql: ${err}`))));
    child.stdin.end(stdin);
  });
}

/** Rows as JSON lines through COPY, spread over created_at so they load in a known order. */
async function seed(table, rows) {
  // Only the columns the rows name: the others (change times among them) take their defaults.
  const columns = [...new Set([...rows.flatMap((r) => Object.keys(r)), "created_at"])].join(", ");
  const lines = rows.map((r) => JSON.stringify(r).replace(/\\/g, "\\\\")).join("\n");
  const script = `create temp table seed (n bigserial, doc jsonb);
copy seed (doc) from stdin;
${lines}
\\.
insert into public.${table} (${columns}) select ${columns
    .split(", ")
    .map((c) => `r.${c}`)
    .join(", ")}
  from seed, jsonb_populate_record(null::public.${table},
    doc || jsonb_build_object('created_at', now() - interval '1 second' * (${rows.length} - n))) r;
`;
  await new Promise((resolve, reject) => {
    const child = spawn("psql", [DB_URL, "-qX", "-v", "ON_ERROR_STOP=1"], { stdio: ["pipe", "ignore", "pipe"] });
    let err = "";
    child.stderr.on("data", (c) => (err += c));
    child.on("close", (code) => (code === 0 ? resolve() : reject(new Error(`psql: ${err}`))));
    child.stdin.end(script);
  });
}

// ---- network ---------------------------------------------------------------------------------
/** Per request: url, method, bytes received, bytes sent (request line, headers, body). */
async function watchNetwork(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.setCacheDisabled", { cacheDisabled: true });
  const requests = new Map();
  const entry = (id) => {
    if (!requests.has(id))
      requests.set(id, {
        id,
        url: "",
        method: "",
        body: "",
        sentHeaders: 0,
        received: 0,
        done: false,
        start: 0,
        end: 0,
      });
    return requests.get(id);
  };
  cdp.on("Network.requestWillBeSent", ({ requestId, request, timestamp }) => {
    const r = entry(requestId);
    r.start = timestamp * 1000;
    r.url = request.url;
    r.method = request.method;
    r.body =
      request.postData ??
      (request.postDataEntries ?? []).map((e) => Buffer.from(e.bytes ?? "", "base64").toString()).join("");
  });
  cdp.on("Network.requestWillBeSentExtraInfo", ({ requestId, headers }) => {
    const r = entry(requestId);
    // The request line is not reported; HTTP/1.1 headers as "name: value\r\n".
    r.sentHeaders = Object.entries(headers).reduce((n, [k, v]) => n + Buffer.byteLength(`${k}: ${v}\r\n`), 2);
  });
  cdp.on("Network.loadingFinished", ({ requestId, encodedDataLength, timestamp }) => {
    const r = entry(requestId);
    r.end = timestamp * 1000;
    r.received = encodedDataLength;
    r.done = true;
  });
  return {
    requests,
    // "identity": ask for uncompressed replies, as the server sent them before it compressed any.
    async encodings(mode) {
      await cdp.send("Network.setExtraHTTPHeaders", {
        headers: mode === "identity" ? { "Accept-Encoding": "identity" } : {},
      });
    },
    since(mark) {
      return [...requests.values()].slice(mark);
    },
    get count() {
      return requests.size;
    },
  };
}

const isRest = (r) => r.url.includes("/rest/v1/");
const sum = (list, f) => list.reduce((n, r) => n + f(r), 0);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

// The moment the main layout first shows, in the page's own clock (from navigation start).
const markLoaded = () => {
  const seen = () => {
    if (window.__loadedAt === undefined && document.querySelector('nav[aria-label="Main"]')) {
      window.__loadedAt = performance.now();
      observer.disconnect();
    }
  };
  const observer = new MutationObserver(seen);
  observer.observe(document, { childList: true, subtree: true });
};

async function waitQuiet(net, ms = 400) {
  // Until every request has finished and none started for `ms`.
  let last = net.count;
  let still = Date.now();
  const deadline = Date.now() + STEP_MS;
  while (Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
    const open = [...net.requests.values()].some((r) => !r.done && r.url.startsWith("http"));
    if (net.count !== last || open) {
      last = net.count;
      still = Date.now();
    } else if (Date.now() - still >= ms) return;
  }
}

// ---- run -------------------------------------------------------------------------------------
const browser = await launch();
try {
  const { page } = await browser.person();
  await signInByCode(page, newAddress("bench"));
  await waitSignedIn(page);
  await passOnboarding(page);
  await page.getByRole("navigation", { name: "Main" }).first().waitFor({ timeout: STEP_MS });
  const session = await storedSession(page);
  const userId = session.user.id;
  await page.waitForTimeout(1000); // the onboarding name's save

  await seed("tasks", seedTasks(userId));
  await seed("transactions", seedTransactions(userId));
  const stored = await psql(
    `select (select count(*) from public.tasks where user_id = '${userId}') || ' ' || (select count(*) from public.transactions where user_id = '${userId}')`,
  );
  console.log(`seeded: ${stored.replace(" ", " tasks, ")} transactions`);

  await page.addInitScript(markLoaded);
  await page.evaluate(() => localStorage.setItem("lastScreen", "today"));
  const net = await watchNetwork(page);
  const runs = [];
  // Each run loads twice, compressed and then uncompressed, so both are measured side by side.
  for (let i = 0; i < RUNS * 2; i++) {
    const mode = i % 2 ? "identity" : "compressed";
    await net.encodings(mode);
    const mark = net.count;
    await page.reload();
    await page.waitForFunction(() => window.__loadedAt !== undefined, null, { timeout: STEP_MS * 4 });
    const loadedMs = await page.evaluate(() => window.__loadedAt);
    // Past the profile save that follows the load, so it does not fall into the next run.
    await waitQuiet(net, 1000);
    const all = net.since(mark);
    const rest = all.filter((r) => isRest(r) && r.method === "GET");
    const pages = rest.filter((r) => r.url.includes("/rest/v1/tasks"));
    runs.push({
      mode,
      loadedMs,
      total: sum(all, (r) => r.received),
      rest: sum(rest, (r) => r.received),
      restRequests: rest.length,
      taskPages: pages.length,
      // The task pages are read one after another: first sent to last answered.
      taskPagesMs: pages.length ? Math.max(...pages.map((r) => r.end)) - Math.min(...pages.map((r) => r.start)) : 0,
      writes: all.filter((r) => isRest(r) && r.method !== "GET").map((r) => `${r.method} ${new URL(r.url).pathname}`),
    });
  }

  await net.encodings("compressed");
  // Every task was loaded, not the server's first page: counted from what the page holds (the export).
  await page.evaluate(() => localStorage.setItem("lastScreen", "settings"));
  await page.reload();
  const exportButton = page.getByRole("button", { name: /export my data/i });
  await exportButton.waitFor({ timeout: STEP_MS * 4 });
  const [download] = await Promise.all([page.waitForEvent("download"), exportButton.click()]);
  const chunks = [];
  for await (const chunk of await download.createReadStream()) chunks.push(chunk);
  const exported = JSON.parse(Buffer.concat(chunks).toString("utf8"));

  // One check-off on Today, once the load's own writes (the profile save after it) are done.
  await page.evaluate(() => localStorage.setItem("lastScreen", "today"));
  await page.reload();
  const box = page.getByRole("button", { name: `Mark ${CHECK_OFF} done` });
  await box.waitFor({ timeout: STEP_MS * 4 });
  await waitQuiet(net, 1500);
  const mark = net.count;
  await box.click();
  await page.getByRole("button", { name: `Mark ${CHECK_OFF} not done` }).waitFor({ timeout: STEP_MS });
  await waitQuiet(net, 800);
  const writes = net.since(mark).filter(isRest);
  // The store sends field-level changes to the change procedure: one change names one row.
  const upserts = writes.filter((r) => r.url.includes("/rest/v1/rpc/apply_changes") && r.method === "POST");
  const changesSent = upserts.flatMap((r) => JSON.parse(r.body || "{}").changes ?? []);
  const rowsSent = [...new Set(changesSent.map((c) => c.id))];
  const checked = await psql(
    `select count(*) from public.tasks where user_id = '${userId}' and completed_dates @> array['${key(daysAgo(0))}'] and name = '${CHECK_OFF}'`,
  );

  // ---- report --------------------------------------------------------------------------------
  console.log(`\nfirst load, ${RUNS} runs of each (cache disabled)`);
  console.log("run  encoding    loaded ms  total      /rest/v1   rest reads  task pages (ms)  writes after the load");
  runs.forEach((r, i) =>
    console.log(
      `${String((i >> 1) + 1).padEnd(4)} ${r.mode.padEnd(10)} ${r.loadedMs.toFixed(0).padStart(9)}  ${kb(r.total).padEnd(10)} ${kb(r.rest).padEnd(10)} ${String(r.restRequests).padStart(10)}  ${`${r.taskPages} (${r.taskPagesMs.toFixed(0)})`.padStart(15)}  ${r.writes.join(", ") || "-"}`,
    ),
  );
  for (const mode of ["compressed", "identity"]) {
    const of = runs.filter((r) => r.mode === mode);
    const ms = of.map((r) => r.loadedMs);
    console.log(
      `${mode}: time to loaded median ${median(ms).toFixed(0)} ms, max ${Math.max(...ms).toFixed(0)} ms; ` +
        `bytes received median total ${kb(median(of.map((r) => r.total)))}, /rest/v1 reads ${kb(median(of.map((r) => r.rest)))}`,
    );
  }
  console.log(`loaded in memory: ${exported.tasks.length} tasks, ${exported.transactions.length} transactions`);

  const sent = sum(writes, (r) => r.sentHeaders + Buffer.byteLength(r.body));
  console.log(
    `\none check-off: ${writes.length} request(s) to /rest/v1 (${writes.map((r) => `${r.method} ${new URL(r.url).pathname}`).join(", ")})`,
  );
  console.log(
    `  sent ${sent} B (headers ${sum(writes, (r) => r.sentHeaders)} B + body ${sum(writes, (r) => Buffer.byteLength(r.body))} B), received ${sum(writes, (r) => r.received)} B`,
  );
  console.log(`  rows written: ${rowsSent.length}; stored checked: ${checked}`);

  const faults = [];
  if (exported.tasks.length !== TASKS) faults.push(`loaded ${exported.tasks.length} tasks, not ${TASKS}`);
  if (exported.transactions.length !== TRANSACTIONS)
    faults.push(`loaded ${exported.transactions.length} transactions, not ${TRANSACTIONS}`);
  if (upserts.length !== 1 || changesSent.length !== 1 || changesSent[0].kind !== "date_add")
    faults.push("the check-off did not write exactly its one row");
  if (checked !== "1") faults.push("the check-off is not stored");
  if (faults.length) {
    console.error(`\nFAULT: ${faults.join("; ")}`);
    process.exitCode = 1;
  }
} finally {
  await browser.close();
}
