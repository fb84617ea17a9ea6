// Form controls inside the desktop window draw in the theme's colours, not the platform's: the Settings
// "Time" dropdown and the task form's empty "Due by" field, judged by their pixels. Where they sit is
// measured on the same page in Chromium at the window's size, which must pass the same checks.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { sleep } from "../support/wait.mjs";
import { CHROMIUM, chromiumFlags } from "../support/browser.mjs";
import {
  WAIT_MS,
  centre,
  differing,
  launch,
  onboardToToday,
  pixel,
  putAwayShareCard,
  report,
  screenshot,
  shots,
  signInNewUser,
  todayInChromium,
  useDisplay,
  viewport,
  waitForScreen,
  window,
  xdotool,
} from "../support/window.mjs";
import { decodePng } from "../support/png.mjs";

useDisplay();

// ---- colours ---------------------------------------------------------------------------------
function luminance(colour) {
  const [r, g, b] = [colour >> 16, (colour >> 8) & 255, colour & 255].map((c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
const contrast = (a, b) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

/** Counts of the colours inside a box, given a reader of one pixel. */
function colours(at, box) {
  const count = new Map();
  for (let y = box.y; y < box.y + box.height; y++)
    for (let x = box.x; x < box.x + box.width; x++) count.set(at(x, y), (count.get(at(x, y)) ?? 0) + 1);
  return count;
}

/** A field's background (its commonest colour) and its text (the colour that stands out most from it). */
function fieldColours(at, box) {
  const count = colours(at, box);
  const back = [...count].sort((a, b) => b[1] - a[1])[0][0];
  let text = back;
  for (const [c, n] of count) if (n >= 2 && contrast(c, back) > contrast(text, back)) text = c;
  return { back, text, ratio: contrast(text, back) };
}

/** Pixels of a box that differ clearly from its background: glyphs, if anything is written there. */
function inked(at, box) {
  const { back } = fieldColours(at, box);
  let n = 0;
  for (const [c, k] of colours(at, box)) if (contrast(c, back) > 1.5) n += k;
  return n;
}

// The part of a control where its text is: inside the border, left of any arrow or picker button.
const textArea = (box) => ({
  x: Math.round(box.x) + 4,
  y: Math.round(box.y) + 4,
  width: Math.round(box.width * 0.6) - 4,
  height: Math.round(box.height) - 8,
});
const hex = (c) => `#${c.toString(16).padStart(6, "0")}`;

// ---- the same page in Chromium ---------------------------------------------------------------
/** Signs a new user in and measures the controls; runs the pixel checks on Chromium's own rendering. */
async function measureInChromium() {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumFlags, headless: true });
  try {
    const withCard = await todayInChromium(browser, 0, "controls");
    const { page, rows } = await todayInChromium(browser, 0.99, "controls");
    const readerOf = async () => {
      const png = decodePng(await page.screenshot());
      return (x, y) => {
        const [r, g, b] = png.pixel(x, y);
        return (r << 16) | (g << 8) | b;
      };
    };

    const addTask = page.getByRole("button", { name: "Add a task" });
    const addBox = await addTask.boundingBox();
    await addTask.click();
    const due = page.getByLabel("Due by (optional)");
    await due.waitFor();
    await page.mouse.move(0, 0);
    const dueBox = await due.boundingBox();
    assert.equal(await due.inputValue(), "");
    assert.equal(inked(await readerOf(), textArea(dueBox)), 0, "Chromium: the empty Due by field shows something");

    const nav = page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Settings" });
    const settingsBox = await nav.boundingBox();
    await nav.click();
    const time = page.getByRole("combobox", { name: "Time" });
    await time.waitFor();
    await page.mouse.move(0, 0);
    const timeBox = await time.boundingBox();
    const chromiumTime = fieldColours(await readerOf(), textArea(timeBox));
    assert.ok(
      chromiumTime.ratio >= 3,
      `Chromium: the Time dropdown's text ${hex(chromiumTime.text)} on ${hex(chromiumTime.back)}`,
    );
    for (const box of [addBox, dueBox, settingsBox, timeBox])
      assert.ok(box && box.y + box.height <= viewport.height, "a control lies outside the window's first screen");
    return { addBox, dueBox, settingsBox, timeBox, rows, withCard: { rows: withCard.rows, dismiss: withCard.dismiss } };
  } finally {
    await browser.close();
  }
}

// ---- the window ------------------------------------------------------------------------------
test(
  "the Time dropdown and an empty Due by field draw in the theme inside the window",
  { timeout: 10 * WAIT_MS },
  async (t) => {
    t.after(() => {
      if (!t.passed) report();
    });
    const where = await measureInChromium();

    launch();
    const { userId, named } = await signInNewUser();
    let today = await onboardToToday(userId, named);
    await sleep(500); // the first load settles
    // A start that drew the share card has it put away, so the page is laid out as measured.
    today = await putAwayShareCard(screenshot(window), where.withCard, where.rows);

    // The task form: the empty time field shows no digits, and typing into it does.
    xdotool("mousemove", "--window", window, ...centre(where.addBox), "click", "1");
    xdotool("mousemove", "--window", window, "0", "0");
    const form = await waitForScreen(window, "task form", (img) => differing(img, today) > 5000);
    const readerOf = (img) => (x, y) => pixel(img, x, y);
    const dueArea = textArea(where.dueBox);
    await sleep(500);
    const settled = screenshot(window);
    shots.push({ name: "task form, settled", img: settled });
    assert.equal(inked(readerOf(settled), dueArea), 0, "the empty Due by field shows something (an example time?)");
    xdotool(
      "mousemove",
      "--window",
      window,
      String(Math.round(where.dueBox.x + 12)),
      centre(where.dueBox)[1],
      "click",
      "1",
    );
    xdotool("type", "--delay", "50", "0930");
    const typed = await waitForScreen(window, "due by typed", (img) => inked(readerOf(img), dueArea) > 20);
    assert.ok(differing(typed, form) > 0);

    // Settings: the Time dropdown's text stands out from its background.
    xdotool("key", "Escape");
    xdotool("mousemove", "--window", window, ...centre(where.settingsBox), "click", "1");
    xdotool("mousemove", "--window", window, "0", "0");
    const settings = await waitForScreen(window, "settings", (img) => differing(img, typed) > 20000);
    await sleep(500);
    const shown = screenshot(window);
    shots.push({ name: "settings, settled", img: shown });
    const time = fieldColours(readerOf(shown), textArea(where.timeBox));
    t.diagnostic(`Time dropdown: text ${hex(time.text)} on ${hex(time.back)}, contrast ${time.ratio.toFixed(2)}`);
    assert.ok(time.ratio >= 3, `the Time dropdown's text ${hex(time.text)} on ${hex(time.back)} is hard to read`);
    assert.ok(differing(settings, today) > 0);
  },
);
