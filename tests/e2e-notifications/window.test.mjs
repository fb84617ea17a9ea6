// The bell and its panel inside the desktop window under Xvfb: a notification made for the signed-in
// user shows its dot live, the bell opens the panel, and a click on the row marks it read, with no
// service worker and no push subscription from the window's own origin. Where the bell and the row
// sit is measured on the same page in Chromium at the window's size. Run by
// scripts/test.d/72-notifications.sh, which builds the window program with a page for this server.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { newAddress, sql } from "../support/backend.mjs";
import { sleep } from "../support/wait.mjs";
import { CHROMIUM, chromiumFlags, passOnboarding, restAs, signInByCode, waitSignedIn } from "../support/browser.mjs";
import {
  WAIT_MS,
  centre,
  childOutput,
  differing,
  launch,
  onboardToToday,
  report,
  screenshot,
  shots,
  signInNewUser,
  useDisplay,
  viewport,
  waitForRow,
  waitForScreen,
  window,
  xdotool,
} from "../support/window.mjs";

useDisplay();

function notify(userId, title) {
  return sql(
    `select app_private.notify_user(:'id', 'friend_request', :'title', 'Say hello', '/friends', 'friend_request:' || gen_random_uuid())`,
    { id: userId, title },
  );
}

/** Pixels that differ between two screenshots inside a box. */
function changedIn(a, b, box) {
  let n = 0;
  for (let y = Math.max(0, Math.floor(box.y)); y < Math.min(a.height, box.y + box.height); y++)
    for (let x = Math.max(0, Math.floor(box.x)); x < Math.min(a.width, box.x + box.width); x++) {
      const i = (y * a.width + x) * 3;
      if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) n++;
    }
  return n;
}

async function measureInChromium() {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumFlags, headless: true });
  try {
    const page = await (await browser.newContext({ viewport })).newPage();
    await signInByCode(page, newAddress("window-bell"));
    await waitSignedIn(page);
    await passOnboarding(page);
    const { userId } = await restAs(page);
    const bell = page.locator('button[aria-label="Notifications"]:visible');
    await bell.waitFor();
    notify(userId, "Measured row");
    await page.locator("[data-unread-dot]:visible").waitFor();
    const bellBox = await bell.boundingBox();
    await bell.click();
    const row = page.locator("[data-notification-row]").first();
    await row.waitFor();
    const rowBox = await row.boundingBox();
    const panelBox = await page.locator("[data-notification-panel]").boundingBox();
    return { bellBox, rowBox, panelBox };
  } finally {
    await browser.close();
  }
}

test("in the window the bell and panel work without a service worker", { timeout: 10 * WAIT_MS }, async (t) => {
  t.after(() => {
    if (!t.passed) report();
  });
  const where = await measureInChromium();

  launch();
  const { userId, named } = await signInNewUser();
  await onboardToToday(userId, named);
  await sleep(1500); // the first load and the feed settle
  const before = screenshot(window);

  // The dot comes with the row, without a reload.
  notify(userId, "Grace sent you a friend request");
  const dotted = await waitForScreen(window, "unread dot", (img) => changedIn(img, before, where.bellBox) > 4);

  xdotool("mousemove", "--window", window, ...centre(where.bellBox), "click", "1");
  xdotool("mousemove", "--window", window, "0", "0");
  await waitForScreen(
    window,
    "panel",
    (img) => changedIn(img, dotted, where.panelBox) > where.panelBox.width * where.panelBox.height * 0.3,
  );
  xdotool("mousemove", "--window", window, ...centre(where.rowBox), "click", "1");
  await waitForRow("the row marked read", `select 1 from notifications where user_id = :'id' and read`, { id: userId });
  shots.push({ name: "after the click", img: screenshot(window) });

  assert.equal(sql(`select count(*) from push_subscriptions where user_id = :'id'`, { id: userId }), "0");
  assert.doesNotMatch(childOutput, /push subscribe failed|service ?worker/i);
  assert.ok(differing(dotted, before) > 0);
});
