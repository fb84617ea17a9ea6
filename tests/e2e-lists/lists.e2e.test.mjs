// Lists and sharing them, in the built page on the real server: two people in two browser contexts.
// A shares a list kind with edit rights, B joins by the link, adds and ticks; A sees both, and A's
// rename keeps B's tick; removing B closes B's view and the old link; blocking B closes A's links to B.
// Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY (see tests/support/backend.mjs).
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { mainLayout, signedInToMain, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();

async function signedIn(page, label, name) {
  const { rest, userId } = await signedInToMain(page, newAddress(label));
  const { error } = await rest.from("profiles").update({ name }).eq("id", userId);
  assert.ifError(error);
  return { rest, userId };
}

const nav = (page, label) =>
  page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: label }).click();
const seen = (locator) => locator.first().waitFor({ timeout: STEP_MS });
const gone = (locator) => locator.first().waitFor({ state: "detached", timeout: STEP_MS });

async function openKind(page, kind) {
  await nav(page, "Lists");
  await page.locator(`[data-kind="${kind}"]`).click();
  await seen(page.getByRole("heading", { name: kind }));
}

async function addToKind(page, kind, name) {
  await page.getByRole("button", { name: `Add to ${kind}` }).click();
  await page.getByLabel("Task name").fill(name);
  await page.getByRole("button", { name: "Add to list" }).click();
  await seen(page.locator(`[data-task="${name}"]`));
}

async function inviteLink(page, permission) {
  await page.getByRole("button", { name: "Share" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("button", { name: permission }).click();
  await dialog.getByRole("button", { name: "Create invite link" }).click();
  const field = dialog.getByLabel("Invite link");
  await field.waitFor({ timeout: STEP_MS });
  const link = await field.inputValue();
  await dialog.getByRole("button", { name: "Close" }).click();
  return link;
}

async function acceptLink(page, link) {
  await page.goto(link);
  await mainLayout(page);
  const banner = page.getByRole("region", { name: "List invite" });
  await seen(banner);
  await banner.getByRole("button", { name: "Accept" }).click();
  await gone(banner);
}

const today = (page) =>
  page.evaluate(() => {
    const d = new Date();
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
  });

describe("shared lists", () => {
  test(
    "edit share: join, add, tick, live reload, rename keeps the tick, removal and block close the way",
    stepTimeout,
    async () => {
      const a = await browser.person();
      const b = await browser.person();
      const ada = await signedIn(a.page, "owner", "Ada");
      const bo = await signedIn(b.page, "recipient", "Bo");

      await openKind(a.page, "Grocery");
      await addToKind(a.page, "Grocery", "milk");
      const link = await inviteLink(a.page, "Can edit");
      assert.match(link, /\/\?listjoin=[0-9a-f-]{36}$/);

      await acceptLink(b.page, link);
      await b.page.locator("[data-share-card]").filter({ hasText: "Grocery" }).click();
      await seen(b.page.getByText("Shared by Ada"));
      await seen(b.page.locator('[data-item="milk"]'));
      await b.page.getByRole("button", { name: "Add item" }).click();
      await b.page.getByLabel("Item name").fill("bread");
      await b.page.getByRole("button", { name: "Add", exact: true }).click();
      await seen(b.page.locator('[data-item="bread"]'));
      await b.page.getByRole("button", { name: "Complete milk" }).click();
      await seen(b.page.getByText("done by you"));

      // The owner's planner reads others' changes at its next load.
      await a.page.reload();
      await mainLayout(a.page);
      await openKind(a.page, "Grocery");
      await seen(a.page.locator('[data-task="bread"]'));
      await seen(a.page.getByRole("button", { name: "Undo milk" }));

      // A renames the ticked task: the tick and its author stay.
      const row = a.page.locator('[data-task="milk"]');
      await row.hover();
      await row.getByRole("button", { name: "Edit milk" }).click();
      await a.page.getByLabel("Task name").fill("oat milk");
      await a.page.getByRole("button", { name: "Save changes" }).click();
      await seen(b.page.locator('[data-item="oat milk"][data-done]'));
      const day = await today(a.page);
      await poll("the rename stored with the tick", async () => {
        const { data } = await ada.rest
          .from("tasks")
          .select("name, completed_dates, completed_by")
          .eq("category", "Grocery")
          .eq("name", "oat milk");
        const t = data?.[0];
        return t && t.completed_dates.includes(day) && t.completed_by[day] === bo.userId;
      });

      // A removes B: B's view closes, and the old link no longer lets B in.
      await a.page.getByRole("button", { name: "Share" }).click();
      const dialog = a.page.getByRole("dialog");
      await seen(dialog.getByText("Bo"));
      await dialog.getByRole("button", { name: "Remove from this list" }).click();
      await gone(dialog.locator("[data-share-line]"));
      await dialog.getByRole("button", { name: "Close" }).click();
      await seen(b.page.getByText("Specialized Lists"));
      await gone(b.page.locator("[data-share-card]"));
      await b.page.goto(link);
      await seen(b.page.getByText("That invite link doesn't look right."));

      // A new link lets B back; a block then closes B's view and every link of A's to B.
      const second = await inviteLink(a.page, "Can check off");
      await acceptLink(b.page, second);
      await b.page.locator("[data-share-card]").filter({ hasText: "Grocery" }).click();
      await seen(b.page.locator('[data-item="bread"]'));
      assert.equal(await b.page.getByRole("button", { name: "Add item" }).count(), 0);
      a.page.once("dialog", (d) => d.accept());
      await a.page.getByRole("button", { name: "Share" }).click();
      await seen(dialog.getByText("Bo"));
      await dialog.getByRole("button", { name: "Block" }).click();
      await gone(dialog.locator("[data-share-line]"));
      await seen(b.page.getByText("Specialized Lists"));
      for (const url of [link, second]) {
        await b.page.goto(url);
        await seen(b.page.getByText("That invite link doesn't look right."));
      }
      const { data: shares } = await bo.rest.from("list_shares").select("id");
      assert.deepEqual(shares, []);
      await a.context.close();
      await b.context.close();
    },
  );
});

describe("lists home", () => {
  test(
    "favourites lead the grid, public kinds are saved, and each kind's form has its own fields",
    stepTimeout,
    async () => {
      const a = await browser.person();
      const ada = await signedIn(a.page, "kinds", "Ada");
      await nav(a.page, "Lists");
      const kinds = () =>
        a.page.locator("[data-kind]").evaluateAll((els) => els.map((e) => e.getAttribute("data-kind")));
      assert.deepEqual((await kinds()).slice(0, 3), ["Workout", "Food", "Grocery"]);
      await a.page.locator('[data-kind="Study"]').getByRole("button", { name: "Add to favourites" }).click();
      await a.page.locator('[data-kind="Home"]').getByRole("button", { name: "Add to favourites" }).click();
      assert.deepEqual((await kinds()).slice(0, 3), ["Home", "Study", "Workout"]);
      await a.page.locator('[data-kind="Grocery"]').getByTitle("Show on your public profile").click();
      await poll("favourites and public lists saved", async () => {
        const { data } = await ada.rest
          .from("profiles")
          .select("favorite_lists, public_lists")
          .eq("id", ada.userId)
          .single();
        return data?.favorite_lists?.length === 2 && data?.public_lists?.[0]?.key === "Grocery";
      });

      await a.page.locator('[data-kind="Workout"]').click();
      await a.page.getByRole("button", { name: "Add to Workout" }).click();
      await seen(a.page.getByRole("button", { name: "Every Other Day" }));
      await a.page.getByRole("button", { name: "High-Intensity" }).click();
      await a.page.getByRole("button", { name: "Daily" }).click();
      await a.page.getByRole("button", { name: "switch to Every Other Day?" }).click();
      assert.equal(await a.page.getByRole("button", { name: "Every Other Day" }).getAttribute("aria-pressed"), "true");
      await a.page.getByRole("button", { name: "Running" }).click();
      await a.page.getByLabel("Duration").fill("30");
      await a.page.getByLabel("Task name").fill("intervals");
      await a.page.getByRole("button", { name: "Add to list" }).click();
      await seen(a.page.getByText("30 min · ~330 kcal"));

      await a.page.getByRole("button", { name: "All Lists" }).click();
      await a.page.locator('[data-kind="Grocery"]').click();
      await a.page.getByRole("button", { name: "Add to Grocery" }).click();
      assert.equal(await a.page.getByText("Urgency").count(), 0);
      await a.page.getByLabel("Quantity").fill("2 lbs");
      await a.page.getByLabel("Task name").fill("apples");
      await a.page.getByRole("button", { name: "Add to list" }).click();
      await a.page.getByRole("button", { name: "Complete apples" }).click();
      await seen(a.page.getByText("1 checked off"));
      await a.page.getByRole("button", { name: "Clear checked" }).click();
      await gone(a.page.locator('[data-task="apples"]'));
      await a.context.close();
    },
  );

  test("the reading list adds a book, clamps its page and marks it finished", stepTimeout, async () => {
    const a = await browser.person();
    await signedIn(a.page, "reader", "Ada");
    await openKind(a.page, "Reading");
    await seen(a.page.getByText("No books yet — add one below."));
    await a.page.getByRole("button", { name: "Add a book" }).click();
    await a.page.getByLabel("Title").fill("Dune");
    await a.page.getByLabel("Total pages (optional)").fill("300");
    await a.page.getByRole("button", { name: "Add book" }).click();
    await a.page.getByLabel("Current page of Dune").fill("350");
    await seen(a.page.getByText("300 of 300 pages — 100%"));
    await seen(a.page.getByText("✓"));
    await a.context.close();
  });
});
