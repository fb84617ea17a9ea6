// A session ended elsewhere: one user in two browser contexts, signed out in one. The other page
// returns to the sign-in screen by itself, and a tick it could not send goes out once after the user
// signs in there again; a page opened later on the dead session's storage shows the sign-in screen,
// not a load failure. Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY, VANTRY_TEST_DB_URL.
import { test } from "node:test";
import assert from "node:assert/strict";
import { newAddress, sql } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import {
  addTaskOnToday,
  mainLayout,
  openApp,
  requestMail,
  signInByCode,
  signOutInApp,
  signedInToMain,
  stepTimeout,
  text,
  useBrowser,
  waitSignedIn,
} from "../support/browser.mjs";

const browser = useBrowser();
const endedNotice = /You were signed out because your session ended/;

const ticks = (userId) =>
  sql(
    `select coalesce(string_agg(d, ',' order by d), '') from public.tasks t, unnest(t.completed_dates) d where t.user_id = :'id'`,
    {
      id: userId,
    },
  );

test(
  "signed out in one context, the other returns to sign-in at once and sends its unsent tick after signing in again",
  stepTimeout,
  async () => {
    const address = newAddress("ended");
    const stays = await browser.person();
    const { userId } = await signedInToMain(stays.page, address);
    await addTaskOnToday(stays.page, "water plants");
    await poll(
      "the task stored",
      () => sql(`select count(*) from public.tasks where user_id = :'id'`, { id: userId }) === "1",
    );
    const today = await stays.page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    });

    const leaves = await browser.person();
    await signInByCode(leaves.page, address);
    await waitSignedIn(leaves.page);
    await mainLayout(leaves.page);

    // The tick's writes are held until the session has ended, so it cannot be stored before.
    const held = [];
    await stays.page.route("**/rest/v1/rpc/apply_changes", (route) => held.push(route));
    await stays.page.getByRole("button", { name: "Mark water plants done" }).click();
    await stays.page.getByRole("button", { name: "Mark water plants not done" }).waitFor({ timeout: STEP_MS });
    await poll("the tick's write sent", () => held.length > 0);
    const kept = await stays.context.storageState();

    await signOutInApp(leaves.page);
    // No reload: the page notices by itself and says why.
    await stays.page.getByRole("button", { name: text.sendLink }).waitFor({ timeout: STEP_MS });
    await stays.page.getByText(endedNotice).waitFor({ timeout: STEP_MS });
    await stays.page.unroute("**/rest/v1/rpc/apply_changes");
    for (const route of held) await route.abort().catch(() => {});
    assert.equal(ticks(userId), "", "the tick was stored before the session ended");

    // A page started on the ended session's storage (a restart) shows the sign-in screen too.
    const restarted = await browser.person({ storageState: kept });
    await openApp(restarted.page);
    await restarted.page.getByRole("button", { name: text.sendLink }).waitFor({ timeout: STEP_MS });
    assert.equal(await restarted.page.getByText("Your profile could not be loaded.").count(), 0);
    await restarted.context.close();

    // Signed in again on the same page, without a reload: the tick goes out, once.
    const { code } = await requestMail(stays.page, address);
    await stays.page.getByLabel(text.codeField).fill(code);
    await stays.page.getByRole("button", { name: text.signInWithCode }).click();
    await waitSignedIn(stays.page);
    await mainLayout(stays.page);
    await poll("the unsent tick stored", () => ticks(userId) === today);
    await stays.page.getByRole("button", { name: "Mark water plants not done" }).waitFor({ timeout: STEP_MS });
    assert.equal(sql(`select count(*) from public.tasks where user_id = :'id'`, { id: userId }), "1");
    await stays.context.close();
    await leaves.context.close();
  },
);
