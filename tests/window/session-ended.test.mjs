// A session ended elsewhere, with the window and Chromium signed in as one user: signing out in
// Chromium brings the running window back to its sign-in screen; a tick the window could not send
// (the server was stopped) is kept while its session is ended, the next start shows the sign-in
// screen instead of a load failure, and after signing in again the tick is stored once. Where the
// tick sits is measured on the same page in Chromium at the window's size (see controls.test.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { SERVER_URL, newAddress, sql, startServer, stopServer } from "../support/backend.mjs";
import { sleep } from "../support/wait.mjs";
import {
  addTaskOnToday,
  launch as launchBrowser,
  mainLayout,
  signInByCode,
  signOutInApp,
  signedInToMain,
  waitSignedIn,
} from "../support/browser.mjs";
import {
  WAIT_MS,
  awaitWindow,
  background,
  centre,
  childOutput,
  closer,
  differing,
  display,
  home,
  isCardScreen,
  launch,
  putAwayShareCard,
  report,
  rowsOfBackground,
  screenshot,
  share,
  signInInWindow,
  useDisplay,
  viewport,
  waitForRow,
  waitForScreen,
  window,
  xdotool,
} from "../support/window.mjs";
import { decodePng } from "../support/png.mjs";

useDisplay();

const TASK = "water plants";

// Today fills the window: its side bar covers the band the card screens leave as background.
const isToday = (img) =>
  !isCardScreen(img) &&
  share(img, 0, Math.floor(img.width / 6), background) < 0.5 &&
  share(img, 0, img.width, background) > 0.2;

/** `page` (Today with the task) as rows of background, with the task's tick and the share card's dismiss button. */
async function measure(page) {
  await page.getByRole("button", { name: `Mark ${TASK} done` }).waitFor();
  await sleep(500); // fonts and the card settle
  const png = decodePng(await page.screenshot());
  const at = (x, y) => {
    const [r, g, b] = png.pixel(x, y);
    return (r << 16) | (g << 8) | b;
  };
  const dismiss = page.getByRole("button", { name: "Dismiss", exact: true });
  return {
    rows: rowsOfBackground(at, viewport.width, viewport.height),
    tick: await page.getByRole("button", { name: `Mark ${TASK} done` }).boundingBox(),
    dismiss: (await dismiss.count()) > 0 ? await dismiss.boundingBox() : null,
  };
}

/** A Chromium page of the window's size whose draws of the share card all come out as `random`. */
async function pageAt(browser, random) {
  const person = await browser.person({ viewport });
  await person.page.addInitScript((value) => {
    Math.random = () => value;
  }, random);
  return person;
}

async function closeWindow(ended) {
  execFileSync(closer, [window], { env: { ...process.env, DISPLAY: display } });
  const end = await Promise.race([ended, sleep(15_000).then(() => null)]);
  assert.ok(end, `the program did not end within 15 s of the close request\n${childOutput}`);
  assert.deepEqual([end.code, end.signal], [0, null], `the program ended badly\n${childOutput}`);
}

const localDay = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};
const ticks = (userId) =>
  sql(
    `select coalesce(string_agg(d, ',' order by d), '') from public.tasks t, unnest(t.completed_dates) d where t.user_id = :'id'`,
    {
      id: userId,
    },
  );

test(
  "signed out in Chromium, the window returns to sign-in; its unsent tick is stored once after signing in again",
  { timeout: 16 * WAIT_MS },
  async (t) => {
    t.after(() => {
      if (!t.passed) report();
    });
    const browser = await launchBrowser();
    try {
      // In Chromium: a new user with one task, and where things sit with and without the share card.
      const address = newAddress("window-ended");
      const plain = await pageAt(browser, 0.99);
      const { userId } = await signedInToMain(plain.page, address);
      await addTaskOnToday(plain.page, TASK);
      await waitForRow("the task stored", `select id from public.tasks where user_id = :'id'`, { id: userId });
      const where = await measure(plain.page);
      const carded = await pageAt(browser, 0);
      await signInByCode(carded.page, address);
      await waitSignedIn(carded.page);
      const withCard = await measure(carded.page);
      assert.ok(withCard.dismiss, "the share card was not drawn in Chromium");
      await carded.context.close();

      // The window signs in as the same user.
      let { ended } = launch();
      await awaitWindow();
      await signInInWindow(window, address);
      await waitForScreen(window, "today", isToday);

      // Signed out in Chromium: the running window shows its sign-in screen again by itself.
      const signedOut = Date.now();
      await signOutInApp(plain.page);
      await waitForScreen(window, "sign-in after the session ended elsewhere", isCardScreen);
      t.diagnostic(`the window showed the sign-in screen ${Date.now() - signedOut} ms after the sign-out in Chromium`);

      // Both sign in again; then, with the server stopped, the window ticks the task and is closed.
      await signInInWindow(window, address);
      let today = await waitForScreen(window, "today again", isToday);
      await signInByCode(plain.page, address);
      await waitSignedIn(plain.page);
      await mainLayout(plain.page);
      await sleep(1500); // the window's first load settles before the server goes
      await stopServer();
      try {
        today = await putAwayShareCard(screenshot(window), withCard, where.rows);
        xdotool("mousemove", "--window", window, ...centre(where.tick), "click", "1");
        xdotool("mousemove", "--window", window, "0", "0");
        await waitForScreen(window, "the task ticked", (img) => differing(img, today) > 300);
        await sleep(1500); // the journal is written with the change; give storage a moment
        await closeWindow(ended);
      } finally {
        await startServer(SERVER_URL);
      }
      assert.equal(ticks(userId), "", "the tick was stored while the server was stopped");

      // The session ends while the window is closed; its next start shows the sign-in screen.
      await signOutInApp(plain.page);
      ({ ended } = launch(home));
      await awaitWindow();
      await waitForScreen(window, "sign-in at the start after the session ended", isCardScreen);
      await sleep(2000);
      assert.ok(isCardScreen(screenshot(window)), "the window left its sign-in screen without a sign-in");
      assert.equal(ticks(userId), "", "the tick was sent with the ended session");

      // Signed in again: the kept tick goes out, once.
      await signInInWindow(window, address);
      await waitForScreen(window, "today after signing in again", isToday);
      await waitForRow(
        "the kept tick stored",
        `select 1 where :'day' = any(select unnest(completed_dates) from public.tasks where user_id = :'id')`,
        {
          id: userId,
          day: localDay(),
        },
      );
      assert.equal(ticks(userId), localDay());
      assert.equal(sql(`select count(*) from public.tasks where user_id = :'id'`, { id: userId }), "1");
      await closeWindow(ended);
    } finally {
      await browser.close();
    }
  },
);
