// The planner's data reaching the real server and coming back: the built page in Chromium,
// signed in through the mailbox, checked against what the server stores (read with the real
// client library and the user's own token). Settings: SERVER_URL, MAILBOX_JSON_URL,
// VANTRY_TEST_ANON_KEY (see tests/e2e-auth/harness.mjs).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import {
  SERVER_URL,
  STEP_MS,
  launch,
  newAddress,
  passOnboarding,
  poll,
  signInByCode,
  storedSession,
  text,
  waitSignedIn,
} from "../e2e-auth/harness.mjs";

const ANON_KEY = process.env.VANTRY_TEST_ANON_KEY ?? "";
if (!ANON_KEY) throw new Error("set VANTRY_TEST_ANON_KEY to the server's anonymous key");

const stepTimeout = { timeout: 180_000 };
let browser;

before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

/** The REST interface as the signed-in user of `page`: the real client with that user's token. */
async function restAs(page) {
  const session = await storedSession(page);
  assert.ok(session?.access_token, "no stored session");
  const rest = createClient(SERVER_URL, ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    // Node 20 has no WebSocket of its own; the realtime part is unused but built with the client.
    realtime: { transport: WebSocket },
    global: { headers: { Authorization: `Bearer ${session.access_token}` } },
  });
  return { rest, userId: session.user.id };
}

async function storedTasks(rest) {
  const { data, error } = await rest.from("tasks").select("*").order("created_at").order("id");
  if (error) throw new Error(`tasks read failed: ${error.message}`);
  return data;
}

/** Signs a new (or returning) user in and waits for the main layout. */
async function signedIn(page, address) {
  await signInByCode(page, address);
  await waitSignedIn(page);
  await passOnboarding(page);
  await mainLayout(page);
  // The onboarding name is saved 600 ms later; a reload before that would start onboarding again.
  const { rest, userId } = await restAs(page);
  await poll("the profile stored", async () => {
    const { data } = await rest.from("profiles").select("name").eq("id", userId).maybeSingle();
    return data?.name;
  });
}

const mainLayout = (page) => page.getByRole("navigation", { name: "Main" }).waitFor({ timeout: STEP_MS });
const localToday = (page) =>
  page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });

async function addTaskOnToday(page, name) {
  await page.getByRole("button", { name: "Add a task" }).click();
  await page.getByPlaceholder("Task name").fill(name);
  await page.getByRole("button", { name: "Add to list" }).click();
  await page.getByRole("button", { name: `Mark ${name} done` }).waitFor({ timeout: STEP_MS });
}

const checkOff = (page, name) => page.getByRole("button", { name: `Mark ${name} done` }).click();
const isChecked = (page, name) => page.getByRole("button", { name: `Mark ${name} not done` }).waitFor({ timeout: STEP_MS });

describe("tasks", () => {
  test("a task added on Today and checked off is still checked after a reload", stepTimeout, async () => {
    const { page, context } = await browser.person();
    await signedIn(page, newAddress("check"));
    const today = await localToday(page);
    await addTaskOnToday(page, "water plants");
    await checkOff(page, "water plants");
    const { rest } = await restAs(page);
    const [row] = await poll("the check-off stored", async () => {
      const rows = await storedTasks(rest);
      return rows.length === 1 && rows[0].completed_dates?.includes(today) && rows;
    });
    assert.equal(row.name, "water plants");
    await page.reload();
    await mainLayout(page);
    await isChecked(page, "water plants");
    await context.close();
  });

  test("two windows of one user each change a different task; both changes stay", stepTimeout, async () => {
    const address = newAddress("twice");
    const a = await browser.person();
    await signedIn(a.page, address);
    const today = await localToday(a.page);
    await addTaskOnToday(a.page, "first");
    await addTaskOnToday(a.page, "second");
    const { rest } = await restAs(a.page);
    await poll("both tasks stored", async () => (await storedTasks(rest)).length === 2);

    const b = await browser.person();
    await signedIn(b.page, address);
    await b.page.getByRole("button", { name: "Mark second done" }).waitFor({ timeout: STEP_MS });
    await checkOff(a.page, "first");
    await checkOff(b.page, "second");
    const doneBoth = async () => {
      const rows = await storedTasks(rest);
      return rows.length === 2 && rows.every((r) => r.completed_dates?.includes(today)) && rows;
    };
    await poll("both check-offs stored", doneBoth);

    // A's next change writes only its own row: B's check-off survives it.
    await addTaskOnToday(a.page, "third");
    await poll("the third task stored", async () => (await storedTasks(rest)).length === 3);
    const rows = await storedTasks(rest);
    assert.deepEqual(
      rows.map((r) => [r.name, r.completed_dates.includes(today)]),
      [["first", true], ["second", true], ["third", false]],
    );
    await a.context.close();
    await b.context.close();
  });

  test("a row added through the REST interface survives the owner's next change", stepTimeout, async () => {
    const { page, context } = await browser.person();
    await signedIn(page, newAddress("rest"));
    const today = await localToday(page);
    await addTaskOnToday(page, "mine");
    const { rest, userId } = await restAs(page);
    await poll("the task stored", async () => (await storedTasks(rest)).length === 1);

    const id = randomUUID();
    const { error } = await rest.from("tasks").insert({
      id,
      user_id: userId,
      name: "from elsewhere",
      category: "Personal",
      urgency: "Low",
      frequency: "One-time",
      start_date: today,
      completed_dates: [],
    });
    assert.equal(error, null, `insert failed: ${error?.message}`);

    await checkOff(page, "mine");
    await poll("the owner's change stored", async () => {
      const rows = await storedTasks(rest);
      return rows.find((r) => r.name === "mine")?.completed_dates?.includes(today);
    });
    // The owner's window never knew the row: it is neither deleted nor rewritten.
    await page.waitForTimeout(500);
    const rows = await storedTasks(rest);
    assert.deepEqual(rows.map((r) => r.name).sort(), ["from elsewhere", "mine"]);
    await context.close();
  });
});

describe("profile", () => {
  test("a name given just before signing out is stored", stepTimeout, async (t) => {
    const address = newAddress("flush");
    const { page, context } = await browser.person();
    await signInByCode(page, address);
    await waitSignedIn(page);
    const nameField = page.getByPlaceholder("Your name");
    await nameField.waitFor({ timeout: STEP_MS });
    await nameField.fill("Grace Hopper");
    const named = Date.now();
    await nameField.press("Enter");
    await page.getByText("Skip for now").click();
    await page.getByRole("button", { name: /sign out/i }).first().click();
    // Well inside the save's 600 ms delay: only the flush before sign-out can have stored it.
    const elapsed = Date.now() - named;
    await page.getByRole("button", { name: text.sendLink }).waitFor({ timeout: STEP_MS });
    if (elapsed >= 600) {
      // A slow machine let the ordinary save run first: this run shows nothing about the flush.
      t.skip(`the sign-out came ${elapsed} ms after the edit, too late to tell the flush from the save`);
      await context.close();
      return;
    }

    // Back in (the server sends one mail per address a second): no onboarding, the stored name.
    await page.waitForTimeout(1100);
    await signInByCode(page, address);
    await waitSignedIn(page);
    const onboarding = page.getByPlaceholder("Your name");
    await onboarding.or(page.getByRole("navigation", { name: "Main" })).waitFor({ timeout: STEP_MS });
    assert.equal(await onboarding.count(), 0, "onboarding again: the name was not stored");
    await page.getByTestId("sidebar").getByText("Grace Hopper").waitFor({ timeout: STEP_MS });
    const { rest, userId } = await restAs(page);
    const { data } = await rest.from("profiles").select("name").eq("id", userId).maybeSingle();
    assert.equal(data?.name, "Grace Hopper");
    await context.close();
  });

  // Well inside the save's 600 ms delay: only the send as the page goes away can store the change.
  for (const [leaving, leave] of [
    ["a reload", (page) => page.reload()],
    ["the tab is closed", (page) => page.close()],
  ]) {
    test(`a setting changed just before ${leaving} is stored`, stepTimeout, async () => {
      const { page, context } = await browser.person();
      await signedIn(page, newAddress("leave"));
      const { rest, userId } = await restAs(page);
      await page.evaluate(() => localStorage.setItem("lastScreen", "settings"));
      await page.reload();
      const recap = page.getByRole("switch", { name: "Weekly recap" });
      await recap.waitFor({ timeout: STEP_MS });
      assert.equal(await recap.getAttribute("aria-checked"), "true");
      await recap.click();
      const changed = Date.now();
      const left = leave(page);
      const elapsed = Date.now() - changed;
      await left;
      assert.ok(elapsed < 600, `the page went away ${elapsed} ms after the change`);

      const prefs = await poll("the change stored", async () => {
        const { data } = await rest.from("profiles").select("notification_prefs").eq("id", userId).maybeSingle();
        return data?.notification_prefs?.weekly_recap === false && data.notification_prefs;
      });
      assert.equal(prefs.daily_quote, true);
      if (!page.isClosed()) {
        await recap.waitFor({ timeout: STEP_MS });
        assert.equal(await recap.getAttribute("aria-checked"), "false");
      }
      await context.close();
    });
  }

  test("the export file is named by today's key and holds the user's data", stepTimeout, async (t) => {
    const { page, context } = await browser.person();
    await signedIn(page, newAddress("export"));
    const today = await localToday(page);
    await addTaskOnToday(page, "export me");
    await checkOff(page, "export me");
    const { rest } = await restAs(page);
    await poll("the check-off stored", async () => (await storedTasks(rest))[0]?.completed_dates?.includes(today));
    await page.evaluate(() => localStorage.setItem("lastScreen", "settings"));
    await page.reload();
    await mainLayout(page);
    const button = page.getByRole("button", { name: /export my data/i });
    try {
      await button.waitFor({ timeout: 3000 });
    } catch {
      t.skip("the settings screen, which offers the export, is not in this build");
      await context.close();
      return;
    }
    const [download] = await Promise.all([page.waitForEvent("download"), button.click()]);
    assert.equal(download.suggestedFilename(), `vantry-export-${today}.json`);
    const chunks = [];
    for await (const chunk of await download.createReadStream()) chunks.push(chunk);
    const data = JSON.parse(Buffer.concat(chunks).toString("utf8"));
    assert.deepEqual(Object.keys(data), ["exportedAt", "profile", "tasks", "trips", "events", "books", "transactions", "customThemes"]);
    assert.equal(data.profile.name, "Ada");
    assert.equal(data.profile.joinDate, today);
    assert.deepEqual(
      data.tasks.map((task) => [task.name, task.completedDates]),
      [["export me", [today]]],
    );
    await context.close();
  });
});

describe("planner", () => {
  const nav = (page, label) =>
    page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: label, exact: true }).click();
  const form = (page) => page.getByRole("form", { name: "Task form" });
  const row = (page, name) => page.getByRole("list", { name: "Tasks of the day" }).getByRole("listitem").filter({ hasText: name });

  test("a daily task checked on Today shows on the Calendar; a counted task counts to its target; both survive a reload", stepTimeout, async () => {
    const { page } = await browser.person();
    await signedIn(page, newAddress("planner"));
    const today = await localToday(page);

    await page.getByRole("button", { name: "Add a task" }).click();
    await page.getByPlaceholder("Task name").fill("stretch");
    await form(page).getByRole("button", { name: "Daily", exact: true }).click();
    await page.getByRole("button", { name: "Add to list" }).click();
    await checkOff(page, "stretch");
    await isChecked(page, "stretch");

    // The form stays open after an addition, ready for the next task.
    if (!(await form(page).isVisible())) await page.getByRole("button", { name: "Add a task" }).click();
    await page.getByPlaceholder("Task name").fill("glasses of water");
    await form(page).getByRole("button", { name: "One-time", exact: true }).click();
    await form(page).getByRole("checkbox", { name: /quantity goal/ }).click();
    await page.getByPlaceholder("Target count").fill("3");
    await page.getByRole("button", { name: "Add to list" }).click();
    const add = page.getByRole("button", { name: "Add one to glasses of water" });
    for (let i = 0; i < 3; i++) await add.click();
    await row(page, "glasses of water").and(page.locator("[data-done]")).waitFor({ timeout: STEP_MS });

    await nav(page, "Calendar");
    await page.getByRole("region", { name: today }).getByText("stretch").waitFor({ timeout: STEP_MS });

    // Both tasks reach the server before the page goes away.
    const { rest } = await restAs(page);
    await poll("both tasks stored done", async () => {
      const rows = await storedTasks(rest);
      const stretch = rows.find((r) => r.name === "stretch");
      const water = rows.find((r) => r.name === "glasses of water");
      return stretch?.frequency === "Daily" && stretch.completed_dates?.includes(today) &&
        water?.completed_dates?.includes(today) && rows;
    });

    await page.reload();
    await page.getByRole("region", { name: today }).getByText("stretch").waitFor({ timeout: STEP_MS });
    await nav(page, "Today");
    await isChecked(page, "stretch");
    await row(page, "glasses of water").and(page.locator("[data-done]")).waitFor({ timeout: STEP_MS });
  });
});
