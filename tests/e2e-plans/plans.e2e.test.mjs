// The planning screens on the real server: AI suggestions from the built-in suggester becoming
// tasks on Today, trips and events with their checklists, and the financial planner's totals, each
// kept across a reload. The built page in Chromium, signed in through the mailbox, checked against
// what the server stores (the real client library with the user's own token).
// Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY (see tests/support/backend.mjs).
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { newAddress, rowsOf } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { mainLayout, navTo, reloadInto, signedInToMain, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();

const signedIn = async (page, label) => (await signedInToMain(page, newAddress(label))).rest;

describe("AI planning", () => {
  test(
    "suggestions from the built-in suggester, added all at once, are tasks on Today after a reload",
    stepTimeout,
    async () => {
      const { page, context } = await browser.person();
      try {
        const rest = await signedIn(page, "ai");
        await navTo(page, "Generate");
        await page
          .getByPlaceholder(/^e\.g\. I run a small business/)
          .fill("I run a small business from home and I want to go to the gym");
        await page.getByRole("button", { name: "Generate my list" }).click();
        const cards = page.getByRole("region", { name: "Suggestions" }).getByRole("listitem");
        await cards.first().waitFor({ timeout: STEP_MS });
        const names = (
          await cards.evaluateAll((items) => items.map((li) => li.querySelector(".truncate")?.textContent ?? ""))
        ).filter(Boolean);
        assert.ok(names.length >= 5, `suggestions: ${names}`);
        await page.getByRole("button", { name: "Add all" }).click();
        await page.getByRole("region", { name: "Suggestions" }).waitFor({ state: "detached", timeout: STEP_MS });

        await poll("the tasks stored", async () => (await rowsOf(rest, "tasks")).length === names.length);
        const stored = await rowsOf(rest, "tasks");
        // One batch may share a creation time: compare as sets.
        assert.deepEqual(stored.map((t) => t.name).sort(), [...names].sort());
        for (const t of stored) {
          assert.ok(["Low", "Medium", "High"].includes(t.urgency), JSON.stringify(t));
          assert.ok(["One-time", "Daily", "Weekly"].includes(t.frequency), JSON.stringify(t));
        }

        await reloadInto(page, "Today");
        // Every new task starts today, so each falls on Today.
        for (const name of names)
          await page.getByRole("button", { name: `Mark ${name} done` }).waitFor({ timeout: STEP_MS });
      } finally {
        await context.close();
      }
    },
  );
});

describe("financial planner", () => {
  test("incomes and expenses give totals in cents, kept across a reload", stepTimeout, async () => {
    const { page, context } = await browser.person();
    try {
      const rest = await signedIn(page, "finance");
      await navTo(page, "Finance");
      // The example shows until the first entry.
      await page.getByText(/^Example — here's what this looks like/).waitFor({ timeout: STEP_MS });
      const add = async (name, amount, type, category) => {
        await page.getByRole("button", { name: "Add a transaction" }).click();
        await page.getByPlaceholder("What was it?").fill(name);
        await page.getByPlaceholder("Amount").fill(amount);
        await page.getByRole("button", { name: type, exact: true }).click();
        await page.getByRole("button", { name: category, exact: true }).click();
        await page.getByRole("button", { name: "Add transaction" }).click();
        await page.getByRole("button", { name: `Delete ${name}` }).waitFor({ timeout: STEP_MS });
      };
      await add("Client work", "1500", "Income", "Business");
      await add("Coffee beans", "10.1", "Expense", "Food");
      await add("Groceries", "20.2", "Expense", "Food");
      // The amount field takes no negative number: the browser keeps the form open, nothing is added.
      await page.getByRole("button", { name: "Add a transaction" }).click();
      await page.getByPlaceholder("What was it?").fill("Concert");
      await page.getByPlaceholder("Amount").fill("-12.50");
      await page.getByRole("button", { name: "Fun", exact: true }).click();
      await page.getByRole("button", { name: "Add transaction" }).click();
      assert.equal(await page.getByPlaceholder("Amount").evaluate((input) => input.validity.rangeUnderflow), true);
      assert.equal(await page.getByRole("button", { name: "Delete Concert" }).count(), 0);
      await page.getByPlaceholder("Amount").fill("12.50");
      await page.getByRole("button", { name: "Add transaction" }).click();
      await page.getByRole("button", { name: "Delete Concert" }).waitFor({ timeout: STEP_MS });

      const totals = async () => ({
        income: await page.getByTestId("total-Income").textContent(),
        expenses: await page.getByTestId("total-Expenses").textContent(),
        net: await page.getByTestId("total-Net").textContent(),
      });
      const expected = { income: "$1,500", expenses: "$42.8", net: "$1,457.2" };
      assert.deepEqual(await totals(), expected);
      await poll("the entries stored", async () => (await rowsOf(rest, "transactions")).length === 4);
      const stored = await rowsOf(rest, "transactions");
      assert.deepEqual(
        stored.map((t) => [t.name, Number(t.amount), t.type, t.category]).sort((a, b) => a[0].localeCompare(b[0])),
        [
          ["Client work", 1500, "Income", "Business"],
          ["Coffee beans", 10.1, "Expense", "Food"],
          ["Concert", 12.5, "Expense", "Fun"],
          ["Groceries", 20.2, "Expense", "Food"],
        ],
      );

      await reloadInto(page, "Finance");
      await page.getByRole("button", { name: "Delete Groceries" }).waitFor({ timeout: STEP_MS });
      assert.deepEqual(await totals(), expected);
      const breakdown = await page
        .getByRole("region", { name: "By Category" })
        .getByTestId("category-line")
        .allTextContents();
      assert.deepEqual(breakdown, ["Food$30.3", "Fun$12.5"]);
    } finally {
      await context.close();
    }
  });
});

/** Opens a list kind from the lists home. */
async function openListKind(page, kind) {
  await navTo(page, "Lists");
  await page.locator(`[role="button"][data-kind="${kind}"]`).click();
}

describe("trips and events", () => {
  test("a trip and an event with checklist items are there after a reload", stepTimeout, async () => {
    const { page, context } = await browser.person();
    try {
      const rest = await signedIn(page, "trips");
      await openListKind(page, "Travel");
      await page.getByPlaceholder("e.g. Lisbon").fill("Lisbon");
      await page.getByRole("button", { name: "Create Trip" }).click();
      await page.getByRole("heading", { name: "Lisbon" }).waitFor({ timeout: STEP_MS });
      // The trip's share dialog opens on its list.
      await page.getByRole("button", { name: "Share", exact: true }).click();
      const dialog = page.getByRole("dialog", { name: 'Share "Lisbon"' });
      await dialog.waitFor({ timeout: STEP_MS });
      await dialog.getByRole("button", { name: "Close" }).click();
      await dialog.waitFor({ state: "detached", timeout: STEP_MS });
      await page.getByRole("button", { name: "Add task" }).click();
      await page.getByPlaceholder("Task name").fill("Book the flights");
      await page.getByRole("button", { name: "High", exact: true }).click();
      await page.getByRole("button", { name: "Add", exact: true }).click();
      await page.getByRole("button", { name: "Mark Book the flights done" }).click();
      await page.getByRole("button", { name: "Mark Book the flights not done" }).waitFor({ timeout: STEP_MS });

      await openListKind(page, "Events");
      await page.getByPlaceholder("e.g. Sam's Birthday").fill("Sam's Birthday");
      await page.getByRole("button", { name: "Create Event" }).click();
      await page.getByRole("heading", { name: "Sam's Birthday" }).waitFor({ timeout: STEP_MS });
      await page
        .getByPlaceholder("e.g. a backyard 40th birthday party for 30 people, casual, evening")
        .fill("a backyard party for 30 people");
      await page
        .getByRole("region", { name: "Generate a Checklist" })
        .getByRole("button", { name: "Generate", exact: true })
        .click();
      const items = page.getByRole("list", { name: "Checklist suggestions" }).getByRole("listitem");
      await items.first().waitFor({ timeout: STEP_MS });
      const picked = [await items.nth(0).textContent(), await items.nth(1).textContent()];
      for (const name of picked) await page.getByRole("button", { name: `Add ${name}`, exact: true }).click();
      for (const name of picked)
        await page.getByRole("button", { name: `Mark ${name} done` }).waitFor({ timeout: STEP_MS });

      await poll("the trip, the event and their tasks stored", async () => (await rowsOf(rest, "tasks")).length === 3);
      const [trip] = await rowsOf(rest, "trips");
      const [event] = await rowsOf(rest, "events");
      const tasks = await rowsOf(rest, "tasks");
      assert.deepEqual(
        tasks.map((x) => [x.name, x.category, x.trip_id, x.event_id]).sort((a, b) => a[0].localeCompare(b[0])),
        [["Book the flights", "Travel", trip.id, null], ...picked.map((n) => [n, "Events", null, event.id])].sort(
          (a, b) => a[0].localeCompare(b[0]),
        ),
      );

      await page.reload();
      await mainLayout(page);
      await openListKind(page, "Travel");
      await page.getByRole("button", { name: /Lisbon/ }).click();
      await page.getByRole("button", { name: "Mark Book the flights not done" }).waitFor({ timeout: STEP_MS });
      await openListKind(page, "Events");
      await page.getByRole("button", { name: /Sam's Birthday/ }).click();
      for (const name of picked)
        await page.getByRole("button", { name: `Mark ${name} done` }).waitFor({ timeout: STEP_MS });
    } finally {
      await context.close();
    }
  });
});
