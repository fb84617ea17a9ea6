// The shared list view under held, failed and lost requests, in the built page on the real server: a
// recipient's tick on a view that is behind sets what the recipient saw it change to; a load answered
// while a tick is on its way never flips the circle back; an add whose answer was lost and is pressed
// again is stored once. Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { mainLayout, onboardToMain, restAs, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();
const seen = (locator) => locator.first().waitFor({ timeout: STEP_MS });
const tasksRead = (request) => request.method() === "GET" && new URL(request.url()).pathname.endsWith("/rest/v1/tasks");

async function person(label) {
  const p = await browser.person();
  await onboardToMain(p.page, newAddress(label));
  return { ...p, ...(await restAs(p.page)) };
}

const todayOf = (page) =>
  page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });

// The owner's Grocery list with "milk" open today, shared for editing with the recipient, who has it open.
async function sharedGrocery() {
  const owner = await person("owner");
  const recipient = await person("recipient");
  const day = await todayOf(recipient.page);
  const milk = randomUUID();
  const row = {
    id: milk,
    user_id: owner.userId,
    name: "milk",
    category: "Grocery",
    frequency: "One-time",
    start_date: day,
    completed_dates: [],
  };
  assert.ifError((await owner.rest.from("tasks").insert(row)).error);
  const invite = await owner.rest
    .from("list_share_invites")
    .insert({ list_type: "category", list_key: "Grocery", list_name: "Grocery", permission: "edit" })
    .select("id")
    .single();
  assert.ifError(invite.error);
  assert.ifError((await recipient.rest.rpc("accept_list_share_invite", { p_invite_id: invite.data.id })).error);
  const { page } = recipient;
  await page.reload();
  await mainLayout(page);
  await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Lists" }).click();
  await page.locator("[data-share-card]").filter({ hasText: "Grocery" }).click();
  await seen(page.locator('[data-item="milk"]:not([data-done])'));
  const stored = async () =>
    (await owner.rest.from("tasks").select("completed_dates").eq("id", milk).single()).data?.completed_dates;
  return {
    owner,
    recipient,
    page,
    day,
    milk,
    stored,
    close: () => Promise.all([owner.context.close(), recipient.context.close()]),
  };
}

describe("shared list view under faults", () => {
  test("a tick on a view that is behind sets what the recipient saw it change to", stepTimeout, async () => {
    const { owner, page, day, milk, stored, close } = await sharedGrocery();
    for (const { ownerSets, press, expected } of [
      { ownerSets: [day], press: "Complete milk", expected: [day] },
      { ownerSets: [], press: "Undo milk", expected: [] },
    ]) {
      // The owner's change reaches the recipient's view only as a reload, and that reload fails.
      let failed = 0;
      const fail = (route) => (tasksRead(route.request()) ? (failed++, route.abort("failed")) : route.fallback());
      await page.route("**/rest/v1/tasks*", fail);
      assert.ifError((await owner.rest.from("tasks").update({ completed_dates: ownerSets }).eq("id", milk)).error);
      await poll("the recipient's reload failed", () => failed > 0);
      await page.unroute("**/rest/v1/tasks*", fail);

      const answered = page.waitForResponse((r) => r.url().includes("/rpc/toggle_shared_task_complete"));
      await page.getByRole("button", { name: press }).click();
      assert.equal((await answered).status(), 204);
      assert.deepEqual(await stored(), expected, press);
      await seen(
        page.locator(expected.length ? '[data-item="milk"][data-done]' : '[data-item="milk"]:not([data-done])'),
      );
    }
    await close();
  });

  test("a load answered while a tick is on its way does not flip the circle back", stepTimeout, async () => {
    const { owner, page, day, stored, close } = await sharedGrocery();
    // Every state the milk circle shows, from before the click on.
    await page.evaluate(() => {
      const w = /** @type {any} */ (window);
      const note = () => {
        const row = document.querySelector('[data-item="milk"]');
        const done = row ? row.hasAttribute("data-done") : null;
        if (w.milkShown.at(-1) !== done) w.milkShown.push(done);
      };
      w.milkShown = [];
      note();
      new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true });
    });

    let release;
    const held = new Promise((resolve) => {
      void page.route("**/rpc/toggle_shared_task_complete", async (route) => {
        resolve();
        await new Promise((r) => (release = r));
        await route.continue();
      });
    });
    // A load started by another change reads the list before the tick is stored, and answers at once.
    let readBeforeTick = 0;
    await page.route("**/rest/v1/tasks*", async (route) => {
      if (!tasksRead(route.request()) || release === undefined || readBeforeTick > 0) return route.fallback();
      const response = await route.fetch();
      readBeforeTick++;
      await route.fulfill({ response });
    });

    await page.getByRole("button", { name: "Complete milk" }).click();
    await held;
    const eggs = {
      id: randomUUID(),
      user_id: owner.userId,
      name: "eggs",
      category: "Grocery",
      frequency: "One-time",
      start_date: day,
      completed_dates: [],
    };
    assert.ifError((await owner.rest.from("tasks").insert(eggs)).error);
    await poll("a load read the list while the tick was held", () => readBeforeTick > 0);
    // Time for the page to show that answer, if it takes it.
    await page.waitForTimeout(500);
    release();

    await seen(page.locator('[data-item="eggs"]'));
    await seen(page.locator('[data-item="milk"][data-done]'));
    assert.deepEqual(await stored(), [day]);
    assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).milkShown), [false, true]);
    await close();
  });

  test("an add whose answer was lost, pressed again, is stored once", stepTimeout, async () => {
    const { owner, page, close } = await sharedGrocery();
    await page.getByRole("button", { name: "Add item" }).click();
    await page.getByLabel("Item name").fill("bread");

    // The first insert is stored, and its answer never reaches the page.
    let inserts = 0;
    await page.route("**/rest/v1/tasks*", async (route) => {
      if (route.request().method() !== "POST" || inserts++ > 0) return route.fallback();
      const response = await route.fetch();
      assert.equal(response.status(), 201);
      await route.abort("failed");
    });
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await poll("the first insert sent", () => inserts > 0);
    assert.equal(await page.getByLabel("Item name").inputValue(), "bread");

    await page.getByRole("button", { name: "Add", exact: true }).click();
    // The retry's answer says the row is there already: the form closes as on a stored add.
    await page.getByLabel("Item name").waitFor({ state: "detached", timeout: STEP_MS });
    await seen(page.locator('[data-item="bread"]'));
    const { data } = await owner.rest.from("tasks").select("id").eq("name", "bread");
    assert.equal(data?.length, 1);
    await close();
  });
});
