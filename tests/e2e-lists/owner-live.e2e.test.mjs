// The owner follows a recipient live, in the built page on the real server: three browser contexts,
// the owner's two devices and a recipient with edit rights. The recipient ticks and adds on the
// owner's shared Grocery list; the owner's list, its "N checked off" and the owner's other device's
// Today show it without a reload, a rename the owner has on its way meanwhile is kept, and neither
// of the owner's pages writes back what it was shown.
// Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY (see tests/support/backend.mjs).
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { mainLayout, onboardToMain, restAs, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();
const seen = (locator) => locator.first().waitFor({ timeout: STEP_MS });

async function device(address) {
  const p = await browser.person();
  await onboardToMain(p.page, address);
  return { ...p, ...(await restAs(p.page)) };
}

/** The changes a page sends, as they go out. */
function changesSent(page) {
  const sent = [];
  page.on("request", (request) => {
    if (request.method() === "POST" && new URL(request.url()).pathname.endsWith("/rpc/apply_changes"))
      sent.push(...(request.postDataJSON()?.changes ?? []));
  });
  return sent;
}

/** Fails later if the page loads again from here on. */
async function noReloadFrom(page) {
  await page.evaluate(() => /** @type {any} */ (window.stillThisLoad = true));
  return async () =>
    assert.equal(await page.evaluate(() => /** @type {any} */ (window).stillThisLoad), true, "the page reloaded");
}

const todayOf = (page) =>
  page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });

describe("the owner follows collaborators live", () => {
  test(
    "a recipient's tick and add reach the owner's list and other device at once; the owner's own edit stays",
    stepTimeout,
    async () => {
      const address = newAddress("owner");
      const a1 = await device(address);
      const recipient = await device(newAddress("recipient"));

      // The owner adds milk on the Grocery list, then shares the list for editing.
      await a1.page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Lists" }).click();
      await a1.page.locator('[data-kind="Grocery"]').click();
      await a1.page.getByRole("button", { name: "Add to Grocery" }).click();
      await a1.page.getByLabel("Task name").fill("milk");
      await a1.page.getByRole("button", { name: "Add to list" }).click();
      await seen(a1.page.locator('[data-task="milk"]'));
      await poll(
        "milk stored",
        async () => (await a1.rest.from("tasks").select("id").eq("name", "milk")).data?.length === 1,
      );
      const milk = (await a1.rest.from("tasks").select("id").eq("name", "milk").single()).data.id;
      const invite = await a1.rest
        .from("list_share_invites")
        .insert({ list_type: "category", list_key: "Grocery", list_name: "Grocery", permission: "edit" })
        .select("id")
        .single();
      assert.ifError(invite.error);
      assert.ifError((await recipient.rest.rpc("accept_list_share_invite", { p_invite_id: invite.data.id })).error);

      // The owner's second device, on Today.
      const a2 = await device(address);
      await seen(a2.page.getByRole("button", { name: "Mark milk done" }));
      const r = recipient.page;
      await r.reload();
      await mainLayout(r);
      await r.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Lists" }).click();
      await r.locator("[data-share-card]").filter({ hasText: "Grocery" }).click();
      await seen(r.locator('[data-item="milk"]:not([data-done])'));

      const sent1 = changesSent(a1.page);
      const sent2 = changesSent(a2.page);
      const stillA1 = await noReloadFrom(a1.page);
      const stillA2 = await noReloadFrom(a2.page);

      // The owner renames milk; the rename is held on its way while the recipient ticks and adds.
      let release;
      let sentOn;
      const held = new Promise((resolve) => {
        void a1.page.route("**/rpc/apply_changes", async (route) => {
          resolve();
          await new Promise((go) => (release = go));
          sentOn = route.continue();
          await sentOn;
        });
      });
      const row = a1.page.locator('[data-task="milk"]');
      await row.hover();
      await row.getByRole("button", { name: "Edit milk" }).click();
      await a1.page.getByLabel("Task name").fill("oat milk");
      await a1.page.getByRole("button", { name: "Save changes" }).click();
      await held;

      await r.getByRole("button", { name: "Complete milk" }).click();
      await seen(r.getByText("done by you"));
      await r.getByRole("button", { name: "Add item" }).click();
      await r.getByLabel("Item name").fill("bread");
      await r.getByRole("button", { name: "Add", exact: true }).click();
      await seen(r.locator('[data-item="bread"]'));

      // The owner's list shows both, with the rename still on top.
      await seen(a1.page.locator('[data-task="bread"]'));
      await seen(a1.page.getByRole("button", { name: "Undo oat milk" }));
      await seen(a1.page.getByText("1 checked off"));
      // The second device's Today: the tick, the new item (the rename is not stored yet).
      await seen(a2.page.getByRole("button", { name: "Mark milk not done" }));
      await seen(a2.page.getByRole("button", { name: "Mark bread done" }));

      release();
      await poll("the rename sent on", () => sentOn !== undefined);
      await sentOn;
      await a1.page.unroute("**/rpc/apply_changes");
      const day = await todayOf(a1.page);
      await poll("the rename stored beside the recipient's tick", async () => {
        const { data } = await a1.rest
          .from("tasks")
          .select("name, completed_dates, completed_by")
          .eq("id", milk)
          .single();
        return (
          data?.name === "oat milk" && data.completed_dates.includes(day) && data.completed_by[day] === recipient.userId
        );
      });
      // The rename reaches the second device as well, still ticked, and the recipient's view.
      await seen(a2.page.getByRole("button", { name: "Mark oat milk not done" }));
      await seen(r.locator('[data-item="oat milk"][data-done]'));
      await seen(a1.page.getByRole("button", { name: "Undo oat milk" }));

      // Nothing the owner's pages were shown went back: the first sent only its rename, the second nothing.
      await a1.page.waitForTimeout(500);
      assert.deepEqual(
        sent1.map((c) => [c.kind, c.id, c.values]),
        [["update", milk, { name: "oat milk" }]],
      );
      assert.deepEqual(sent2, []);
      const { data: stored } = await a1.rest.from("tasks").select("name").eq("category", "Grocery").order("name");
      assert.deepEqual(
        stored.map((t) => t.name),
        ["bread", "oat milk"],
      );
      await stillA1();
      await stillA2();
      await Promise.all([a1.context.close(), a2.context.close(), recipient.context.close()]);
    },
  );
});
