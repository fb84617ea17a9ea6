// The window keeps what it stores across starts: the sign-in, and a change made while the server was
// stopped, which is sent once the window starts again with the server back. The data folder is made
// as the launcher makes it (mkdir under the default umask, mode 0755). Where "Add a task" sits is
// measured on the same page in Chromium at the window's size (see controls.test.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { sql, startServer, stopServer } from "../support/backend.mjs";
import { sleep } from "../support/wait.mjs";
import { CHROMIUM, chromiumFlags } from "../support/browser.mjs";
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
  onboardToToday,
  putAwayShareCard,
  report,
  screenshot,
  share,
  signInNewUser,
  todayInChromium,
  useDisplay,
  waitForRow,
  waitForScreen,
  window,
  xdotool,
} from "../support/window.mjs";

useDisplay();

async function measureInChromium() {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumFlags, headless: true });
  try {
    const withCard = await todayInChromium(browser, 0, "restart");
    const plain = await todayInChromium(browser, 0.99, "restart");
    return {
      withCard,
      rows: plain.rows,
      addBox: await plain.page.getByRole("button", { name: "Add a task" }).boundingBox(),
    };
  } finally {
    await browser.close();
  }
}

// Today fills the window: its side bar covers the band the card screens leave as background, and its
// main area is drawn on the background (a view that has not painted yet is all white).
const isToday = (img) =>
  !isCardScreen(img) &&
  share(img, 0, Math.floor(img.width / 6), background) < 0.5 &&
  share(img, 0, img.width, background) > 0.2;

async function closeWindow(ended) {
  execFileSync(closer, [window], { env: { ...process.env, DISPLAY: display } });
  const end = await Promise.race([ended, sleep(15_000).then(() => null)]);
  assert.ok(end, `the program did not end within 15 s of the close request\n${childOutput}`);
  assert.deepEqual([end.code, end.signal], [0, null], `the program ended badly\n${childOutput}`);
}

test(
  "the window is still signed in after a restart and sends a change made while the server was stopped",
  { timeout: 12 * WAIT_MS },
  async (t) => {
    t.after(() => {
      if (!t.passed) report();
    });
    const where = await measureInChromium();

    let { ended } = launch();
    const dataDir = join(home, "data", "co.coravelco.vantry");
    // As scripts/local-stack.sh leaves it: `mkdir -p` under umask 022, then `chmod go-rw` of backend/.
    mkdirSync(join(dataDir, "backend"), { recursive: true });
    chmodSync(dataDir, 0o755);
    chmodSync(join(dataDir, "backend"), 0o711);
    const { userId, named } = await signInNewUser();
    await onboardToToday(userId, named);
    await sleep(1000); // the session and the first load are stored
    await closeWindow(ended);

    // Started again: Today, not the sign-in screen.
    ({ ended } = launch(home));
    await awaitWindow();
    let today = await waitForScreen(window, "today after the restart", isToday);
    assert.doesNotMatch(childOutput, /kept in memory/);
    assert.equal(statSync(join(dataDir, "window")).mode & 0o777, 0o700, "the storage folder is open to others");
    assert.equal(statSync(dataDir).mode & 0o777, 0o755, "the data folder must stay passable for the backend");
    await sleep(2000); // the first load settles before the server goes

    // With the server stopped, a task is added; the window is closed before anything could be sent.
    await stopServer();
    try {
      await sleep(500);
      today = await putAwayShareCard(screenshot(window), where.withCard, where.rows);
      xdotool("mousemove", "--window", window, ...centre(where.addBox), "click", "1");
      xdotool("mousemove", "--window", window, "0", "0");
      const form = await waitForScreen(window, "task form", (img) => differing(img, today) > 5000);
      xdotool("type", "--delay", "25", "Offline task");
      xdotool("key", "Return");
      // The form closes once the task is in the list (and in the journal); then storage has a moment.
      await waitForScreen(window, "the task added", (img) => differing(img, form) > 5000);
      await sleep(1500);
      await closeWindow(ended);
    } finally {
      await startServer(process.env.SERVER_URL);
    }
    assert.equal(sql(`select count(*) from public.tasks where user_id = :'id'`, { id: userId }), "0");

    // Started again with the server back: the change goes out.
    ({ ended } = launch(home));
    await awaitWindow();
    await waitForRow(
      "the task added while the server was stopped",
      `select id from public.tasks where user_id = :'id' and name = 'Offline task'`,
      {
        id: userId,
      },
    );
    assert.equal(
      sql(`select count(*) from public.tasks where user_id = :'id'`, { id: userId }),
      "1",
      "sent more than once",
    );
    await closeWindow(ended);
  },
);
