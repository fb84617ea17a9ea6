// The planner's data reaching the real server and coming back: the built page in Chromium,
// signed in through the mailbox, checked against what the server stores (read with the real
// client library and the user's own token). Settings: SERVER_URL, MAILBOX_JSON_URL,
// VANTRY_TEST_ANON_KEY (see tests/support/backend.mjs).
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { SERVER_URL, newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import {
  addTaskOnToday,
  mainLayout,
  restAs,
  signInByCode,
  signedInToMain,
  stepTimeout,
  text,
  useBrowser,
  waitSignedIn,
} from "../support/browser.mjs";

const browser = useBrowser();

async function storedTasks(rest) {
  const { data, error } = await rest.from("tasks").select("*").order("created_at").order("id");
  if (error) throw new Error(`tasks read failed: ${error.message}`);
  return data;
}

/** Signs a new (or returning) user in and waits for the main layout. */
const localToday = (page) =>
  page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });

const checkOff = (page, name) => page.getByRole("button", { name: `Mark ${name} done` }).click();
const isChecked = (page, name) =>
  page.getByRole("button", { name: `Mark ${name} not done` }).waitFor({ timeout: STEP_MS });

/**
 * Holds the page's writes to the REST interface: each waits until the test answers it (`next`
 * hands over the next one), so a test decides the order of events instead of timing them. With
 * `limit`, only the first writes are held.
 */
async function holdWrites(page, { limit = Infinity } = {}) {
  const pattern = `${SERVER_URL}/rest/v1/**`;
  const held = [];
  let taken = 0;
  let wake = () => {};
  const handler = (route) => {
    const method = route.request().method();
    // Past the limit, writes (the page-leave batch, the next start's replay) go on unheld.
    if (method === "GET" || method === "HEAD" || taken >= limit) return route.continue();
    taken += 1;
    held.push(route);
    wake();
  };
  await page.route(pattern, handler);
  return {
    /** The next held write (whose body matches `wanted`, when given; others go on unchanged). */
    async next(wanted = () => true) {
      const deadline = Date.now() + STEP_MS;
      for (;;) {
        while (held.length) {
          const route = held.shift();
          if (wanted(route.request().postData() ?? "", route.request())) return route;
          await route.continue();
        }
        if (Date.now() > deadline) throw new Error("no write came");
        await new Promise((resolve) => {
          wake = resolve;
          setTimeout(resolve, 100);
        });
      }
    },
    /** Stop holding; what is held stays held until answered. */
    stop: () => page.unroute(pattern, handler),
  };
}

/** Answers a held write with a failure of the server. */
const failWrite = (route) =>
  route.fulfill({ status: 503, contentType: "application/json", body: JSON.stringify({ message: "unavailable" }) });
/** Lets a held write reach the server but loses its answer. */
async function loseAnswer(route) {
  await route.fetch();
  await route.abort("connectionreset");
}
/** A held write answered after the page left is answered by nobody. */
const forget = (route) => route.abort().catch(() => {});

/** From now on no timer of the page fires (the debounced save, the re-send back-off, time-outs). */
async function pauseClock(page) {
  // A second ahead of the page's time, so the page's own time cannot have passed it meanwhile.
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
}

const nav = (page, label) =>
  page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: label, exact: true }).click();

describe("tasks", () => {
  test("a task added on Today and checked off is still checked after a reload", stepTimeout, async () => {
    const { page, context } = await browser.person();
    await signedInToMain(page, newAddress("check"));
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
    await signedInToMain(a.page, address);
    const today = await localToday(a.page);
    await addTaskOnToday(a.page, "first");
    await addTaskOnToday(a.page, "second");
    const { rest } = await restAs(a.page);
    await poll("both tasks stored", async () => (await storedTasks(rest)).length === 2);

    const b = await browser.person();
    await signedInToMain(b.page, address);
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
      [
        ["first", true],
        ["second", true],
        ["third", false],
      ],
    );
    await a.context.close();
    await b.context.close();
  });

  test("a row added through the REST interface survives the owner's next change", stepTimeout, async () => {
    const { page, context } = await browser.person();
    await signedInToMain(page, newAddress("rest"));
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

describe("sync under faults", () => {
  /** A signed-in page whose clock is under the test's control (installed before the app loads). */
  async function clockedPerson(label) {
    const person = await browser.person();
    await person.page.clock.install();
    await signedInToMain(person.page, newAddress(label));
    return { ...person, ...(await restAs(person.page)), today: await localToday(person.page) };
  }

  test("an add whose write failed, then a second add, then a reload: both are stored", stepTimeout, async () => {
    const { page, context, rest } = await clockedPerson("failed-add");
    await pauseClock(page);
    const writes = await holdWrites(page, { limit: 1 });
    await addTaskOnToday(page, "first");
    await failWrite(await writes.next((body) => body.includes("first")));
    // In the back-off (the clock stands still): the second add waits, and the page leaves.
    await addTaskOnToday(page, "second");
    await page.reload();
    await page.clock.resume();
    await mainLayout(page);
    const rows = await poll("both tasks stored", async () => {
      const rows = await storedTasks(rest);
      return rows.length === 2 && rows;
    });
    assert.deepEqual(rows.map((r) => r.name).sort(), ["first", "second"]);
    await page.getByRole("button", { name: "Mark first done" }).waitFor({ timeout: STEP_MS });
    await context.close();
  });

  test("a write in flight as the page leaves, and the one queued behind it, are both stored", stepTimeout, async () => {
    const { page, context, rest, today } = await clockedPerson("in-flight");
    await addTaskOnToday(page, "one");
    await addTaskOnToday(page, "two");
    await poll("both tasks stored", async () => (await storedTasks(rest)).length === 2);
    await pauseClock(page);
    // The first write is held until the page is gone; what follows goes on.
    const writes = await holdWrites(page, { limit: 1 });
    await checkOff(page, "one");
    const inFlight = await writes.next();
    await checkOff(page, "two");
    await page.reload();
    await forget(inFlight);
    await page.clock.resume();
    await mainLayout(page);
    await poll("both check-offs stored", async () => {
      const rows = await storedTasks(rest);
      return rows.length === 2 && rows.every((r) => r.completed_dates?.includes(today));
    });
    await isChecked(page, "one");
    await isChecked(page, "two");
    await context.close();
  });

  /** A page with two stored tasks, and the REST interface as its user (the other device). */
  async function twoTasks(label) {
    const person = await clockedPerson(label);
    await addTaskOnToday(person.page, "first");
    await addTaskOnToday(person.page, "second");
    const rows = await poll("both tasks stored", async () => {
      const rows = await storedTasks(person.rest);
      return rows.length === 2 && rows;
    });
    return { ...person, rows };
  }
  const answered = (page) =>
    page.waitForResponse((r) => r.url().includes("/rest/v1/") && r.request().method() !== "GET");

  test(
    "a check-off on a page open since before another device's rename keeps the rename, in one request of one row",
    stepTimeout,
    async () => {
      const { page, context, rest, today, rows } = await twoTasks("stale-rename");
      // The page follows other devices live; here it has not heard of the rename yet.
      const feed = await deafenableFeed(page);
      feed.deaf = true;
      assert.equal((await rest.from("tasks").update({ name: "renamed elsewhere" }).eq("id", rows[0].id)).error, null);
      const sent = [];
      page.on("request", (r) => r.url().includes("/rest/v1/") && r.method() !== "GET" && sent.push(r));
      const done = answered(page);
      await checkOff(page, "first");
      await done;
      const row = (await storedTasks(rest)).find((r) => r.id === rows[0].id);
      assert.equal(row.name, "renamed elsewhere");
      assert.deepEqual(row.completed_dates, [today]);
      assert.equal(sent.length, 1);
      const body = JSON.parse(sent[0].postData());
      assert.equal((Array.isArray(body) ? body : body.changes).length, 1);
      await context.close();
    },
  );

  /**
   * The page, loaded again with a change feed that drops what the server sends while `deaf`. It
   * returns once the page has read its tasks again after joining the feed: a catch-up read still on
   * its way would tell the page of a change made after this.
   */
  async function deafenableFeed(page) {
    const feed = { deaf: false };
    let joined = false;
    await page.routeWebSocket(/\/realtime\/v1\/websocket/, (ws) => {
      const server = ws.connectToServer();
      server.onMessage((message) => {
        if (!feed.deaf) ws.send(message);
        const [joinRef, ref, topic, event, payload] = typeof message === "string" ? JSON.parse(message) : [];
        if (event === "phx_reply" && ref === joinRef && topic.startsWith("realtime:") && payload?.status === "ok")
          joined = true;
      });
    });
    const caughtUp = page.waitForResponse(
      (r) => joined && r.request().method() === "GET" && new URL(r.url()).pathname === "/rest/v1/tasks",
      { timeout: STEP_MS },
    );
    await page.reload();
    await page.getByRole("button", { name: "Mark second done" }).waitFor({ timeout: STEP_MS });
    await caughtUp;
    return feed;
  }

  test(
    "a check-off on a page open since before another device's delete does not bring the task back",
    stepTimeout,
    async () => {
      const { page, context, rest, rows } = await twoTasks("stale-delete");
      // The page follows other devices live; here it has not heard of the delete yet.
      const feed = await deafenableFeed(page);
      feed.deaf = true;
      assert.equal((await rest.from("tasks").delete().eq("id", rows[1].id)).error, null);
      const done = answered(page);
      await checkOff(page, "second");
      await done;
      assert.deepEqual(
        (await storedTasks(rest)).map((r) => r.id),
        [rows[0].id],
      );
      // The task is dropped here too, and stays gone after later changes.
      await page.getByRole("button", { name: /second/ }).waitFor({ state: "detached", timeout: STEP_MS });
      const next = answered(page);
      await checkOff(page, "first");
      await next;
      assert.deepEqual(
        (await storedTasks(rest)).map((r) => r.id),
        [rows[0].id],
      );
      await context.close();
    },
  );

  test("after a write whose answer was lost, changing the value back is stored", stepTimeout, async () => {
    const { page, context, rest } = await clockedPerson("lost-answer");
    await addTaskOnToday(page, "toggle");
    await poll("the task stored", async () => (await storedTasks(rest)).length === 1);
    const writes = await holdWrites(page);
    await checkOff(page, "toggle");
    await loseAnswer(await writes.next());
    await writes.stop();
    await isChecked(page, "toggle");
    await page.getByRole("button", { name: "Mark toggle not done" }).click();
    await page.getByRole("button", { name: "Mark toggle done" }).waitFor({ timeout: STEP_MS });
    await poll("the change back stored", async () => {
      const [row] = await storedTasks(rest);
      return row?.completed_dates?.length === 0;
    });
    await context.close();
  });

  test(
    "a profile save writes only the changed field: another device's edit since the load stays",
    stepTimeout,
    async () => {
      const { page, context, rest, userId } = await clockedPerson("profile-field");
      await page.evaluate(() => localStorage.setItem("lastScreen", "settings"));
      // Every save a reload starts is watched: none may rewrite the other device's field.
      const saves = [];
      page.on(
        "request",
        (r) => r.url().includes("/rest/v1/") && r.method() !== "GET" && saves.push(r.postData() ?? ""),
      );
      await page.reload();
      const recap = page.getByRole("switch", { name: "Weekly recap" });
      await recap.waitFor({ timeout: STEP_MS });
      assert.equal((await rest.from("profiles").update({ tagline: "from elsewhere" }).eq("id", userId)).error, null);
      await recap.click();
      const stored = await poll("the switch stored", async () => {
        const { data } = await rest
          .from("profiles")
          .select("tagline, notification_prefs")
          .eq("id", userId)
          .maybeSingle();
        return data?.notification_prefs?.weekly_recap === false && data;
      });
      assert.equal(stored.tagline, "from elsewhere");
      assert.ok(
        saves.every((body) => !body.includes("tagline")),
        `a save carried the tagline: ${saves.join(" | ")}`,
      );
      await context.close();
    },
  );
});

describe("profile", () => {
  test("a name given just before signing out is stored before the session ends", stepTimeout, async () => {
    const address = newAddress("flush");
    const { page, context } = await browser.person();
    await page.clock.install();
    await signInByCode(page, address);
    await waitSignedIn(page);
    const nameField = page.getByPlaceholder("Your name");
    await nameField.waitFor({ timeout: STEP_MS });
    const events = [];
    await page.route("**/auth/v1/logout**", (route) => {
      events.push("session ended");
      return route.continue();
    });
    const writes = await holdWrites(page);
    // The clock stands still: the save's 600 ms delay never ends, only the flush can send the name.
    await pauseClock(page);
    await nameField.fill("Grace Hopper");
    await nameField.press("Enter");
    await page.getByText("Skip for now").click();
    await page
      .getByRole("button", { name: /sign out/i })
      .first()
      .click();
    const save = await writes.next((body) => body.includes("Grace Hopper"));
    events.push("name sent");
    // Held: the session must still be open (a round trip lets the page act on the click first).
    await page.evaluate(() => 0);
    assert.equal(
      await page.getByRole("button", { name: text.sendLink }).count(),
      0,
      "signed out before the name was stored",
    );
    events.push("name answered");
    await save.continue();
    await writes.stop();
    await page.getByRole("button", { name: text.sendLink }).waitFor({ timeout: STEP_MS });
    assert.deepEqual(events, ["name sent", "name answered", "session ended"]);

    // Back in (the server sends one mail per address a second): no onboarding, the stored name.
    await page.clock.resume();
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

  // The clock stands still from the change on: the save's delay never ends, so only the send as the
  // page goes away can store the change.
  for (const [leaving, leave] of [
    ["a reload", (page) => page.reload()],
    ["the tab is closed", (page) => Promise.all([page.waitForEvent("close"), page.close({ runBeforeUnload: true })])],
  ]) {
    test(`a setting changed just before ${leaving} is stored`, stepTimeout, async () => {
      const { page, context } = await browser.person();
      await page.clock.install();
      await signedInToMain(page, newAddress("leave"));
      const { rest, userId } = await restAs(page);
      await page.evaluate(() => localStorage.setItem("lastScreen", "settings"));
      await page.reload();
      const recap = page.getByRole("switch", { name: "Weekly recap" });
      await recap.waitFor({ timeout: STEP_MS });
      assert.equal(await recap.getAttribute("aria-checked"), "true");
      const events = [];
      context.on("request", (r) => {
        if (r.url().includes("/rest/v1/") && r.method() !== "GET" && (r.postData() ?? "").includes("weekly_recap")) {
          events.push("sent");
        }
      });
      // The next document (whose start would replay what the page kept) comes only after the send.
      page.on("framenavigated", (frame) => frame === page.mainFrame() && events.push("next page"));
      await pauseClock(page);
      await recap.click();
      await recap.and(page.locator('[aria-checked="false"]')).waitFor({ timeout: STEP_MS });
      assert.deepEqual(events, [], "a save went out before the page left");
      events.push("leaving");
      // The next page's start would replay what this page kept: its writes are refused, so only the
      // leaving page's own send can store the change.
      if (leaving === "a reload") {
        await page.route(`${SERVER_URL}/rest/v1/rpc/**`, (route) => {
          events.push("refused");
          return route.fulfill({ status: 503, contentType: "application/json", body: '{"message":"unavailable"}' });
        });
      }
      await leave(page);
      if (!page.isClosed()) await page.clock.resume();

      const prefs = await poll("the change stored", async () => {
        const { data } = await rest.from("profiles").select("notification_prefs").eq("id", userId).maybeSingle();
        return data?.notification_prefs?.weekly_recap === false && data.notification_prefs;
      });
      assert.equal(prefs.daily_quote, true);
      assert.equal(events[0], "leaving");
      if (!page.isClosed()) {
        // Sent by the leaving page itself. (A closed page's last requests are not reported; there,
        // with no next page to replay it, the stored change shows it was sent.)
        assert.deepEqual(events.slice(0, 2), ["leaving", "next page"]);
        await recap.waitFor({ timeout: STEP_MS });
        assert.equal(await recap.getAttribute("aria-checked"), "false");
      }
      await context.close();
    });
  }

  test(
    "the export holds the working copy, a check-off still unanswered included, in a file named by today's key",
    stepTimeout,
    async () => {
      const { page, context } = await browser.person();
      await signedInToMain(page, newAddress("export"));
      const today = await localToday(page);
      await addTaskOnToday(page, "export me");
      const { rest } = await restAs(page);
      await poll("the task stored", async () => (await storedTasks(rest)).length === 1);
      const writes = await holdWrites(page);
      await checkOff(page, "export me");
      const checkOffWrite = await writes.next();
      const events = ["check-off held"];
      await nav(page, "Settings");
      const button = page.getByRole("button", { name: /export my data/i });
      await button.waitFor({ timeout: STEP_MS });
      const [download] = await Promise.all([page.waitForEvent("download", { timeout: STEP_MS }), button.click()]);
      events.push("exported");
      assert.equal(download.suggestedFilename(), `vantry-export-${today}.json`);
      const chunks = [];
      for await (const chunk of await download.createReadStream()) chunks.push(chunk);
      const data = JSON.parse(Buffer.concat(chunks).toString("utf8"));
      assert.deepEqual(Object.keys(data), [
        "exportedAt",
        "profile",
        "tasks",
        "trips",
        "events",
        "books",
        "transactions",
        "customThemes",
      ]);
      assert.equal(data.profile.name, "Ada");
      assert.equal(data.profile.joinDate, today);
      assert.deepEqual(
        data.tasks.map((task) => [task.name, task.completedDates]),
        [["export me", [today]]],
      );
      await checkOffWrite.continue();
      events.push("check-off answered");
      await writes.stop();
      await poll("the check-off stored", async () => (await storedTasks(rest))[0]?.completed_dates?.includes(today));
      assert.deepEqual(events, ["check-off held", "exported", "check-off answered"]);
      await context.close();
    },
  );
});

describe("planner", () => {
  const form = (page) => page.getByRole("form", { name: "Task form" });
  const row = (page, name) =>
    page.getByRole("list", { name: "Tasks of the day" }).getByRole("listitem").filter({ hasText: name });

  test(
    "a daily task checked on Today shows on the Calendar; a counted task counts to its target; both survive a reload",
    stepTimeout,
    async () => {
      const { page } = await browser.person();
      await signedInToMain(page, newAddress("planner"));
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
      await form(page)
        .getByRole("checkbox", { name: /quantity goal/ })
        .click();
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
        return (
          stretch?.frequency === "Daily" &&
          stretch.completed_dates?.includes(today) &&
          water?.completed_dates?.includes(today) &&
          rows
        );
      });

      await page.reload();
      await page.getByRole("region", { name: today }).getByText("stretch").waitFor({ timeout: STEP_MS });
      await nav(page, "Today");
      await isChecked(page, "stretch");
      await row(page, "glasses of water").and(page.locator("[data-done]")).waitFor({ timeout: STEP_MS });
    },
  );
});
