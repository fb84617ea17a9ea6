// The first load on the real server, in Chromium: a collection whose read fails offers a retry and
// writes nothing until it is read; another user signing in through a second tab gets a fresh
// application in the first tab, and the first user's profile row is left alone. Settings as for
// store.e2e.test.mjs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { SERVER_URL, client, expectMail, newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import {
  addTaskOnToday,
  mainLayout,
  passOnboarding,
  restAs,
  signInByCode,
  stepTimeout,
  storedSession,
  useBrowser,
  waitSignedIn,
} from "../support/browser.mjs";

const browser = useBrowser();

async function storedTaskNames(rest) {
  const { data, error } = await rest.from("tasks").select("name").order("created_at").order("id");
  if (error) throw new Error(`tasks read failed: ${error.message}`);
  return data.map((r) => r.name);
}

async function profileRow(rest, userId) {
  const { data, error } = await rest.from("profiles").select("*").eq("id", userId).maybeSingle();
  if (error) throw new Error(`profile read failed: ${error.message}`);
  return data;
}

/** A new user signed in by code, through onboarding under `name`, with its name stored. */
async function newUser(page, label, name) {
  await signInByCode(page, newAddress(label));
  await waitSignedIn(page);
  if (name === "Ada") await passOnboarding(page);
  else {
    await page.getByPlaceholder("Your name").fill(name);
    await page.getByPlaceholder("Your name").press("Enter");
    await page.getByText("Skip for now").click();
  }
  await mainLayout(page);
  const { rest, userId } = await restAs(page);
  await poll("the name stored", async () => (await profileRow(rest, userId))?.name === name);
  return { rest, userId };
}

test(
  "a failed tasks read shows a retry, writes nothing meanwhile, and the retry brings the tasks back",
  stepTimeout,
  async () => {
    const { page, context } = await browser.person();
    const { rest } = await newUser(page, "retry", "Ada");
    await addTaskOnToday(page, "kept");
    await poll("the task stored", async () => (await storedTaskNames(rest)).join() === "kept");

    // The next read of the tasks fails once, as a server error.
    let failures = 0;
    await page.route(
      (url) => url.pathname === "/rest/v1/tasks",
      (route) => {
        if (route.request().method() === "GET" && failures === 0) {
          failures += 1;
          return route.fulfill({
            status: 500,
            contentType: "application/json",
            body: JSON.stringify({ message: "down", code: "XX000" }),
          });
        }
        return route.continue();
      },
    );
    await page.reload();
    await mainLayout(page);
    await page.getByRole("alert").getByText("Your tasks could not be loaded.").waitFor({ timeout: STEP_MS });
    assert.equal(failures, 1);
    assert.equal(await page.getByRole("button", { name: "Mark kept done" }).count(), 0);

    // A task added meanwhile is not written, and the stored one is not taken for removed.
    await addTaskOnToday(page, "meanwhile");
    await page.waitForTimeout(1000);
    assert.deepEqual(await storedTaskNames(rest), ["kept"]);

    await page.getByRole("button", { name: "Retry" }).click();
    await page.getByRole("button", { name: "Mark kept done" }).waitFor({ timeout: STEP_MS });
    await page.getByRole("button", { name: "Mark meanwhile done" }).waitFor({ timeout: STEP_MS });
    assert.equal(await page.getByRole("alert").count(), 0);
    await poll("both tasks stored", async () => (await storedTaskNames(rest)).join() === "kept,meanwhile");
    await context.close();
  },
);

test(
  "another user signing in through a second tab gets the first tab too, with their own data",
  stepTimeout,
  async () => {
    // Bea exists with a task of her own.
    const other = await browser.person();
    const bea = await newUser(other.page, "bea", "Bea");
    await addTaskOnToday(other.page, "bea's task");
    await poll("Bea's task stored", async () => (await storedTaskNames(bea.rest)).join() === "bea's task");
    const beaAddress = (await storedSession(other.page)).user.email;
    await other.context.close();

    const { page, context } = await browser.person();
    const ada = await newUser(page, "ada", "Ada");
    await addTaskOnToday(page, "ada's task");
    await poll("Ada's task stored", async () => (await storedTaskNames(ada.rest)).join() === "ada's task");
    // Let the save that follows every change settle, then keep Ada's row as it is.
    await page.waitForTimeout(1500);
    const adaBefore = await profileRow(ada.rest, ada.userId);

    // Bea opens her sign-in link in another tab of the same browser.
    const { link } = await expectMail(beaAddress, async () => {
      const { error } = await client().auth.signInWithOtp({
        email: beaAddress,
        options: { emailRedirectTo: SERVER_URL },
      });
      if (error) throw new Error(`sign-in mail refused: ${error.message}`);
    });
    const second = await context.newPage();
    await second.goto(link);
    await waitSignedIn(second);
    await mainLayout(second);

    // The first tab loads Bea's data afresh.
    await page.getByRole("button", { name: "Mark bea's task done" }).waitFor({ timeout: STEP_MS });
    assert.equal(await page.getByRole("button", { name: "Mark ada's task done" }).count(), 0);
    await page.getByTestId("sidebar").getByText("Bea").waitFor({ timeout: STEP_MS });

    // Well past the profile save's delay: neither row took the other's fields.
    await page.waitForTimeout(2000);
    assert.deepEqual(await profileRow(ada.rest, ada.userId), adaBefore);
    assert.equal((await profileRow(bea.rest, bea.userId)).name, "Bea");
    assert.deepEqual(await storedTaskNames(bea.rest), ["bea's task"]);
    assert.deepEqual(await storedTaskNames(ada.rest), ["ada's task"]);
    await context.close();
  },
);
