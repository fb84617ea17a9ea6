// A screen's code arrives from the window's asset table in a chunk of its own when the screen is first
// opened; a program whose table lacks that chunk shows the screen's error state, whose Retry loads the
// page again, and the rest of the window keeps working. Where the entries sit is measured in Chromium.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";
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
  launch,
  lowestAccentBar,
  onboardToToday,
  pixel,
  report,
  share,
  signInNewUser,
  todayInChromium,
  useDisplay,
  waitForScreen,
  window,
  xdotool,
} from "../support/window.mjs";

useDisplay();

const chunkless = process.env.VANTRY_CHUNKLESS_WINDOW ?? "";
const failedInk = 0xe0a9a9; // the error text's colour
const near = (a, b, tolerance = 10) =>
  Math.abs((a >> 16) - (b >> 16)) <= tolerance &&
  Math.abs(((a >> 8) & 255) - ((b >> 8) & 255)) <= tolerance &&
  Math.abs((a & 255) - (b & 255)) <= tolerance;

/** Pixels in the content column (right of the side bar) drawn in the error text's colour. */
function errorInk(img) {
  let n = 0;
  for (let y = 0; y < img.height; y += 1)
    for (let x = 240; x < img.width; x += 1) if (near(pixel(img, x, y), failedInk)) n++;
  return n;
}

const loads = () => childOutput.split("\n").filter((l) => l.startsWith("load-finished ")).length;

async function entriesInChromium() {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumFlags, headless: true });
  try {
    const { page } = await todayInChromium(browser, 0.99, "chunks");
    const nav = page.getByRole("navigation", { name: "Main" });
    const help = await nav.getByRole("button", { name: "Help" }).boundingBox();
    const today = await nav.getByRole("button", { name: "Today" }).boundingBox();
    await nav.getByRole("button", { name: "Help" }).click();
    await page.getByRole("heading", { name: /help/i }).first().waitFor();
    return { help, today };
  } finally {
    await browser.close();
  }
}

const click = (box) => {
  xdotool("mousemove", "--window", window, ...centre(box), "click", "1");
  xdotool("mousemove", "--window", window, "0", "0");
};

/** The screen once it stops changing. */
async function settled(name, first) {
  let last = first;
  return waitForScreen(window, name, (img) => {
    const still = differing(img, last) < 100;
    last = img;
    return still;
  });
}

test(
  "a screen's chunk comes from the table when first opened; one missing from it shows the error state with Retry",
  { timeout: 12 * WAIT_MS },
  async (t) => {
    assert.ok(chunkless, "set VANTRY_CHUNKLESS_WINDOW (the program whose table lacks the Help chunk)");
    t.after(() => {
      if (!t.passed) report();
    });
    const where = await entriesInChromium();

    // The whole table: Help opens and draws its screen, with no error.
    const { ended } = launch();
    const { userId, named } = await signInNewUser();
    const today = await onboardToToday(userId, named);
    await sleep(500);
    click(where.help);
    const help = await settled(
      "help",
      await waitForScreen(window, "help opened", (img) => differing(img, today) > 5000),
    );
    assert.equal(errorInk(help), 0, "Help drew an error");
    assert.doesNotMatch(childOutput, /screen load failed/);

    // The same user in the program without Help's chunk: the remembered screen is Help, which cannot load.
    // Closing the window lets it store what it keeps (the session, the screen) before the next start.
    execFileSync(closer, [window], { env: { ...process.env, DISPLAY: display } });
    assert.ok(await Promise.race([ended, sleep(15_000).then(() => null)]), `the program did not end\n${childOutput}`);
    launch(home, chunkless);
    await awaitWindow();
    const failed = await waitForScreen(
      window,
      "help's chunk missing",
      (img) => errorInk(img) > 40 && share(img, 0, 200, background) < 0.9,
    );
    const retry = lowestAccentBar(failed, 40);
    assert.ok(retry, "the error state has its Retry button");
    const loadsBefore = loads();
    xdotool("mousemove", "--window", window, String(retry.x), String(retry.y), "click", "1");
    xdotool("mousemove", "--window", window, "0", "0");
    // Retry loads the page again; the chunk is still missing, so the error state comes back, not a blank page.
    const deadline = Date.now() + WAIT_MS;
    while (loads() <= loadsBefore && Date.now() < deadline) await sleep(100);
    assert.ok(loads() > loadsBefore, "Retry did not load the page again");
    await waitForScreen(window, "help's chunk still missing", (img) => errorInk(img) > 40);

    // The rest of the window works: Today, which is in the first script, opens.
    click(where.today);
    const back = await settled("today again", await waitForScreen(window, "today again", (img) => errorInk(img) === 0));
    assert.ok(differing(back, failed) > 5000);
  },
);
