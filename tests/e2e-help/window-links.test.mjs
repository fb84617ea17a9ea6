// The sign-in screen's footer links inside the desktop window: each opens its static page from the
// embedded files, and the page's back link returns to the application (see tests/support/window.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { sleep } from "../support/wait.mjs";
import {
  WAIT_MS,
  background,
  card,
  childOutput,
  findWindow,
  isCardScreen,
  launch,
  report,
  share,
  useDisplay,
  waitForScreen,
  xdotool,
} from "../support/window.mjs";
import { pageTitles } from "./page-titles.mjs";

useDisplay();

async function waitForOutput(what, from, line) {
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline) {
    if (childOutput.slice(from).split("\n").includes(line)) return;
    await sleep(100);
  }
  throw new Error(`${what}: no "${line}" from the program within ${WAIT_MS} ms`);
}

// A static page is the plain background with text: no card, and nothing like the sign-in screen.
const isStaticPage = (img) => share(img, 0, img.width, card) < 0.01 && share(img, 0, img.width, background) > 0.8;

test("each footer link of the sign-in screen opens its page in the window", { timeout: 10 * WAIT_MS }, async (t) => {
  t.after(() => {
    if (!t.passed) report();
  });
  launch();
  const window = await findWindow();
  await waitForScreen(window, "sign-in", isCardScreen);
  // The address field has the focus; the send button, then the four links, follow it.
  for (const [tabs, path] of [
    [2, "/support.html"],
    [3, "/about.html"],
    [4, "/terms.html"],
    [5, "/privacy.html"],
  ]) {
    xdotool("windowfocus", "--sync", window);
    for (let i = 0; i < tabs; i++) xdotool("key", "Tab");
    const mark = childOutput.length;
    xdotool("key", "Return");
    await waitForOutput(`the page ${path}`, mark, `load-finished vantry://app${path}`);
    await waitForOutput(`the title of ${path}`, mark, `document-title ${pageTitles[path]}`);
    await waitForScreen(window, path, isStaticPage);

    // The back link is the page's first element.
    const back = childOutput.length;
    xdotool("key", "Tab");
    xdotool("key", "Return");
    await waitForOutput(`back from ${path}`, back, "load-finished vantry://app/");
    await waitForScreen(window, `sign-in after ${path}`, isCardScreen);
  }
  assert.doesNotMatch(childOutput, /open-external/);
});
