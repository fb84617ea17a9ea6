// The sync's order under faults, in Chromium on the real server: edits made while the tasks cannot
// be read outlive a crash, an older rename that lands later does not undo a newer one, and what a
// failed replay left is sent ahead of the next page's own edits, never after them. A crashed tab is a
// context closed after its storage was taken, opened again from that storage. Settings as for
// store.e2e.test.mjs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { SERVER_URL, newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { addTaskOnToday, mainLayout, onboardToMain, restAs, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();

async function storedTasks(rest) {
  const { data, error } = await rest.from("tasks").select("*").order("created_at").order("id");
  if (error) throw new Error(`tasks read failed: ${error.message}`);
  return data;
}

async function signedInWithTask(label, name) {
  const person = await browser.person();
  await onboardToMain(person.page, newAddress(label));
  await addTaskOnToday(person.page, name);
  const { rest, userId } = await restAs(person.page);
  const [row] = await poll("the task stored", async () => {
    const rows = await storedTasks(rest);
    return rows.length === 1 && rows;
  });
  return { ...person, rest, userId, row };
}

/** The tab crashes: nothing it holds in memory survives, its storage does; it is opened again. */
async function crashAndReopen(context) {
  const storageState = await context.storageState();
  await context.close();
  const again = await browser.person({ storageState });
  return again;
}

const pendingEntries = (page) =>
  page.evaluate(() =>
    Object.keys(localStorage)
      .filter((k) => k.startsWith("vantry.pending."))
      .map((k) => localStorage.getItem(k)),
  );

async function rename(page, from, to) {
  await page.getByRole("button", { name: `Edit ${from}`, exact: true }).click();
  await page.getByPlaceholder("Task name").fill(to);
  await page.getByRole("button", { name: "Save changes" }).click();
  await page.getByRole("button", { name: `Mark ${to} done` }).waitFor({ timeout: STEP_MS });
}

const failed = (route) =>
  route.fulfill({ status: 503, contentType: "application/json", body: JSON.stringify({ message: "unavailable" }) });

const localToday = (page) =>
  page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });

test(
  "what is added and checked off while the tasks cannot be read is kept, and stored once they can be",
  stepTimeout,
  async () => {
    const { page, context, rest } = await signedInWithTask("unread", "kept");
    await page.route(
      (url) => url.pathname === "/rest/v1/tasks",
      (route) => (route.request().method() === "GET" ? failed(route) : route.continue()),
    );
    await page.reload();
    await mainLayout(page);
    await page.getByRole("alert").getByText("Your tasks could not be loaded.").waitFor({ timeout: STEP_MS });
    const today = await localToday(page);
    await addTaskOnToday(page, "meanwhile");
    await page.getByRole("button", { name: "Mark meanwhile done" }).click();
    await page.getByRole("button", { name: "Mark meanwhile not done" }).waitFor({ timeout: STEP_MS });
    assert.equal((await pendingEntries(page)).length, 1, "the edits are kept in storage");
    // Not sent while unread.
    assert.deepEqual(
      (await storedTasks(rest)).map((r) => r.name),
      ["kept"],
    );

    const again = await crashAndReopen(context);
    await again.page.goto(`${SERVER_URL}/`);
    await mainLayout(again.page);
    await again.page.getByRole("button", { name: "Mark meanwhile not done" }).waitFor({ timeout: STEP_MS });
    await again.page.getByRole("button", { name: "Mark kept done" }).waitFor({ timeout: STEP_MS });
    const rows = await storedTasks(rest);
    assert.deepEqual(
      rows.map((r) => r.name),
      ["kept", "meanwhile"],
    );
    assert.deepEqual(rows[1].completed_dates, [today]);
    await again.context.close();
  },
);

test(
  "a rename held back and landing after a newer rename from another device does not undo it",
  stepTimeout,
  async () => {
    const { page, context, rest, row } = await signedInWithTask("older-later", "R2");
    const held = [];
    await page.route(`${SERVER_URL}/rest/v1/rpc/apply_changes`, (route) => held.push(route));
    await rename(page, "R2", "R2 from A");
    await poll("A's rename in flight", async () => held.length === 1);
    // Another device renames it afterwards; its change says when it was made.
    const at = `${String(Date.now() + 5).padStart(15, "0")}-0000-deviceb`;
    const { data, error } = await rest.rpc("apply_changes", {
      changes: [
        { change: randomUUID(), table: "tasks", id: row.id, kind: "update", values: { name: "R2 from B" }, at },
      ],
    });
    assert.equal(error, null);
    assert.equal(data[0].status, "ok");
    // A's older rename arrives now, and is answered.
    const answer = page.waitForResponse((r) => r.url().includes("/rpc/apply_changes"));
    await held.shift().continue();
    await answer;
    await page.unroute(`${SERVER_URL}/rest/v1/rpc/apply_changes`);
    await poll("nothing left pending", async () => (await pendingEntries(page)).length === 0);
    assert.equal((await storedTasks(rest))[0].name, "R2 from B");
    await page.reload();
    await mainLayout(page);
    await page.getByRole("button", { name: "Mark R2 from B done" }).waitFor({ timeout: STEP_MS });
    await context.close();
  },
);

test(
  "changes a failed replay left go ahead of the next page's edits, so a reload cannot bring them back",
  stepTimeout,
  async () => {
    const { page, context, rest } = await signedInWithTask("leftover", "R1");
    // Every write fails: the rename stays in storage, and the tab crashes.
    await context.route(`${SERVER_URL}/rest/v1/rpc/**`, failed);
    await rename(page, "R1", "R1 first");
    await poll("the rename kept in storage", async () =>
      (await pendingEntries(page)).some((e) => e.includes("R1 first")),
    );
    const again = await crashAndReopen(context);

    // The next page's replay fails once; its load and its own writes go on.
    let replays = 0;
    await again.page.route(`${SERVER_URL}/rest/v1/rpc/apply_changes`, (route) =>
      replays++ === 0 ? failed(route) : route.continue(),
    );
    await again.page.goto(`${SERVER_URL}/`);
    await mainLayout(again.page);
    const shown = again.page.getByRole("button", { name: /^Edit R1/ });
    await shown.waitFor({ timeout: STEP_MS });
    await rename(again.page, ((await shown.getAttribute("aria-label")) ?? "").replace(/^Edit /, ""), "R1 second");
    await poll("the second rename stored", async () => (await storedTasks(rest))[0].name === "R1 second");
    await poll("nothing left pending", async () => (await pendingEntries(again.page)).length === 0);

    await again.page.reload();
    await mainLayout(again.page);
    await again.page.getByRole("button", { name: "Mark R1 second done" }).waitFor({ timeout: STEP_MS });
    await poll("nothing left pending after the reload", async () => (await pendingEntries(again.page)).length === 0);
    assert.equal((await storedTasks(rest))[0].name, "R1 second");
    assert.ok(replays >= 2);
    await again.context.close();
  },
);
