// Field times nobody can make up, in the built page on the real server: a share recipient who sends a
// time far in the future with an item, and a clock an earlier page kept far ahead, leave the owner's
// next edits in every collection stored. Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { addTaskOnToday, mainLayout, signedInToMain, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();
const nav = (page, label) =>
  page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: label, exact: true }).click();
const FAR = "999999999999999-9999-z";

async function stored(rest, table, name) {
  const { data, error } = await rest.from(table).select("*").eq("name", name);
  if (error) throw new Error(`${table} read failed: ${error.message}`);
  return data[0];
}

describe("field times", () => {
  test(
    "a recipient's made-up time and a clock kept far ahead leave the owner's next edits stored",
    stepTimeout,
    async () => {
      const owner = await browser.person();
      const recipient = await browser.person();
      try {
        const a = await signedInToMain(owner.page, newAddress("times-owner"));
        const b = await signedInToMain(recipient.page, newAddress("times-recipient"));
        const invite = await a.rest
          .from("list_share_invites")
          .insert({ list_type: "category", list_key: "Grocery", list_name: "Grocery", permission: "edit" })
          .select("id")
          .single();
        assert.ifError(invite.error);
        assert.ifError((await b.rest.rpc("accept_list_share_invite", { p_invite_id: invite.data.id })).error);

        // The recipient adds to the owner's list with times far ahead, every way the client offers.
        const item = { user_id: a.userId, name: "oat milk", category: "Grocery", frequency: "One-time" };
        await b.rest.from("tasks").insert({ ...item, id: randomUUID(), change_times: { name: FAR, category: FAR } });
        const change = {
          change: randomUUID(),
          table: "tasks",
          id: randomUUID(),
          kind: "insert",
          at: FAR,
          values: { ...item, name: "rye", change_times: { name: FAR } },
        };
        await b.rest.rpc("apply_changes", { changes: [change] });
        assert.ifError((await b.rest.from("tasks").insert({ ...item, id: randomUUID(), name: "eggs" })).error);

        // The owner's page reads what the recipient added, then edits two collections.
        const { page } = owner;
        await page.reload();
        await mainLayout(page);
        await addTaskOnToday(page, "after the recipient");
        await nav(page, "Finance");
        await page.getByRole("button", { name: "Add a transaction" }).click();
        await page.getByPlaceholder("What was it?").fill("Rent");
        await page.getByPlaceholder("Amount").fill("950");
        await page.getByRole("button", { name: "Add transaction" }).click();
        await page.getByRole("button", { name: "Delete Rent" }).waitFor({ timeout: STEP_MS });
        await poll(
          "the owner's task stored",
          async () => (await stored(a.rest, "tasks", "after the recipient")) !== undefined,
        );
        await poll(
          "the owner's transaction stored",
          async () => (await stored(a.rest, "transactions", "Rent")) !== undefined,
        );

        // A clock an earlier page kept far ahead of the wall clock is set back, and edits go on landing.
        await page.evaluate((far) => localStorage.setItem("vantry.clock", far), FAR);
        await page.reload();
        await mainLayout(page);
        await nav(page, "Today");
        await page.getByRole("button", { name: "Mark after the recipient done" }).click();
        await nav(page, "Finance");
        await page.getByRole("button", { name: "Add a transaction" }).click();
        await page.getByPlaceholder("What was it?").fill("Lunch");
        await page.getByPlaceholder("Amount").fill("12");
        await page.getByRole("button", { name: "Add transaction" }).click();
        await page.getByRole("button", { name: "Delete Lunch" }).waitFor({ timeout: STEP_MS });
        await poll(
          "the tick stored",
          async () => (await stored(a.rest, "tasks", "after the recipient"))?.completed_dates?.length === 1,
        );
        await poll(
          "the second transaction stored",
          async () => (await stored(a.rest, "transactions", "Lunch")) !== undefined,
        );
        const clock = await page.evaluate(() => localStorage.getItem("vantry.clock"));
        assert.ok(clock < "1", `the kept clock is still far ahead: ${clock}`);
        assert.equal(await page.getByText(/could not be saved/).count(), 0);

        // No row holds a time far ahead, whoever sent it.
        for (const table of ["tasks", "transactions"]) {
          for (const row of (await a.rest.from(table).select("name, change_times")).data ?? []) {
            for (const t of Object.values(row.change_times ?? {}))
              assert.ok(t < "1", `${row.name} holds a time far ahead: ${t}`);
          }
        }

        // What the page shows after a reload is what is stored.
        await page.reload();
        await mainLayout(page);
        await nav(page, "Today");
        await page.getByRole("button", { name: "Mark after the recipient not done" }).waitFor({ timeout: STEP_MS });
        await nav(page, "Finance");
        await page.getByRole("button", { name: "Delete Lunch" }).waitFor({ timeout: STEP_MS });
        await page.getByRole("button", { name: "Delete Rent" }).waitFor({ timeout: STEP_MS });
      } finally {
        await owner.context.close();
        await recipient.context.close();
      }
    },
  );
});
