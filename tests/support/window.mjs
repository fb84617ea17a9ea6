// The desktop window under a private Xvfb for the window tests: the program, built with a page that
// names the running test server, typed into with xdotool and judged by its screenshots.
// Settings: VANTRY_SIGNIN_WINDOW (the program), VANTRY_CLOSE_WINDOW (sends a window the close request),
// SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_DB_URL and VANTRY_WINDOW_SHOTS (where screenshots go when
// a test fails).
import { after, before } from "node:test";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expectMail, newAddress, sql } from "./backend.mjs";
import { sleep } from "./wait.mjs";
import { passOnboarding, signInByCode, waitSignedIn } from "./browser.mjs";
import { decodePng } from "./png.mjs";

const program = process.env.VANTRY_SIGNIN_WINDOW ?? "";
export const closer = process.env.VANTRY_CLOSE_WINDOW ?? "";
const shotsDir = process.env.VANTRY_WINDOW_SHOTS ?? join(tmpdir(), "vantry-window-shots");
if (!program || !closer || !process.env.VANTRY_TEST_DB_URL)
  throw new Error("set VANTRY_SIGNIN_WINDOW, VANTRY_CLOSE_WINDOW and VANTRY_TEST_DB_URL");

// Generous: the first paint of a fresh web view on a loaded machine can take a while.
export const WAIT_MS = Number(process.env.WINDOW_WAIT_MS ?? 60_000);

// Fixed colours of the session screens and of the default theme.
export const background = 0x1b1716;
export const card = 0x2a1f1a;
export const accent = 0xc09373;

// ---- display and window ----------------------------------------------------------------------
let xvfb;
// Read by the tests; set by launch() and signInNewUser().
export let display,
  home,
  child,
  window,
  childOutput = "";
export const shots = [];

export function startXvfb() {
  return new Promise((resolve, reject) => {
    // -displayfd picks a free display and writes its number on fd 3.
    xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"], {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    let number = "";
    xvfb.stdio[3].on("data", (chunk) => {
      number += chunk;
      if (number.includes("\n")) resolve(`:${number.trim()}`);
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended (${code}) before it named a display`)));
  });
}

export function sandboxEnv() {
  // Where the web view's sandbox cannot mount (some containers) its documented switch turns it off.
  const works = spawnSync("bwrap", ["--ro-bind", "/", "/", "--unshare-all", "true"], { stdio: "ignore" }).status === 0;
  return works ? {} : { WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: "1" };
}

export function xdotool(...args) {
  return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
}

export async function findWindow() {
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline) {
    const found = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(child.pid)], {
      env: { ...process.env, DISPLAY: display },
      encoding: "utf8",
    });
    const ids = found.stdout.trim().split("\n").filter(Boolean);
    if (ids.length) return ids.at(-1);
    if (child.exitCode !== null) break;
    await sleep(100);
  }
  throw new Error(`no window from the program\n${childOutput}`);
}

/** Waits for the started program's window and keeps it as `window`. */
export async function awaitWindow() {
  window = await findWindow();
  return window;
}

// ---- screenshots -----------------------------------------------------------------------------
export function screenshot(window) {
  const ppm = execFileSync("import", ["-window", window, "-depth", "8", "ppm:-"], {
    env: { ...process.env, DISPLAY: display },
    maxBuffer: 64 << 20,
  });
  const header = ppm.toString("latin1", 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error("import gave no binary PPM");
  const [, width, height] = header.map(Number);
  return { width, height, rgb: ppm.subarray(header[0].length), ppm };
}

export const pixel = (img, x, y) => {
  const i = (y * img.width + x) * 3;
  return (img.rgb[i] << 16) | (img.rgb[i + 1] << 8) | img.rgb[i + 2];
};

/** Share of the pixels of a column band [x0, x1) that have `colour`. */
export function share(img, x0, x1, colour) {
  let hits = 0,
    all = 0;
  for (let y = 0; y < img.height; y += 2)
    for (let x = x0; x < x1; x += 2) {
      all++;
      if (pixel(img, x, y) === colour) hits++;
    }
  return hits / all;
}

export function differing(a, b) {
  let n = 0;
  for (let i = 0; i < a.rgb.length; i += 3)
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) n++;
  return n;
}

// The session screens and onboarding draw one centred card on the plain background; the left
// quarter of the window stays background.
export function isCardScreen(img) {
  return share(img, 0, Math.floor(img.width / 4), background) > 0.999 && share(img, 0, img.width, card) > 0.05;
}

/** Polls screenshots until `check` holds for one; keeps the last for the failure report. */
export async function waitForScreen(window, name, check) {
  const deadline = Date.now() + WAIT_MS;
  let img;
  while (Date.now() < deadline) {
    img = screenshot(window);
    if (check(img)) {
      shots.push({ name, img });
      return img;
    }
    await sleep(200);
  }
  if (img) shots.push({ name: `${name}-timed-out`, img });
  throw new Error(`the window did not show ${name} within ${WAIT_MS} ms`);
}

/** The middle of the lowest bar of the accent colour at least `minWidth` wide: the screen's main button. */
export function lowestAccentBar(img, minWidth = 150) {
  let bar = null;
  for (let y = 0; y < img.height; y++) {
    let count = 0,
      sum = 0;
    for (let x = 0; x < img.width; x++)
      if (pixel(img, x, y) === accent) {
        count++;
        sum += x;
      }
    if (count < minWidth) continue;
    if (bar && y === bar.bottom + 1) bar.bottom = y;
    else bar = { top: y, bottom: y, x: Math.round(sum / count) };
  }
  return bar && { x: bar.x, y: Math.round((bar.top + bar.bottom) / 2) };
}

// ---- the same page in Chromium, to tell where things are ----------------------------------------
export const viewport = { width: 1280, height: 820 }; // the window's content size
export const centre = (box) => [String(Math.round(box.x + box.width / 2)), String(Math.round(box.y + box.height / 2))];

// Today shows the share card on some visits only (a random draw at each start), which moves what is
// below it. Where the page's rows of plain background lie tells the two layouts apart in either engine.
export const rowsOfBackground = (at, width, height) =>
  Array.from({ length: height }, (_, y) => {
    let n = 0;
    for (let x = Math.floor(width / 5); x < width; x += 4) if (at(x, y) === background) n++;
    return n;
  });
export const distance = (a, b) => a.reduce((sum, v, i) => sum + Math.abs(v - (b[i] ?? 0)), 0);

/** A new user's Today in Chromium with the share card drawn (random 0) or not (random 0.99): its background rows and the card's dismiss button. */
export async function todayInChromium(browser, random, label) {
  const page = await (await browser.newContext({ viewport })).newPage();
  await page.addInitScript((value) => {
    Math.random = () => value;
  }, random);
  await signInByCode(page, newAddress(label));
  await waitSignedIn(page);
  await passOnboarding(page);
  await page.getByRole("button", { name: "Add a task" }).waitFor();
  const png = decodePng(await page.screenshot());
  const at = (x, y) => {
    const [r, g, b] = png.pixel(x, y);
    return (r << 16) | (g << 8) | b;
  };
  const dismiss = random < 0.4 ? await page.getByRole("button", { name: "Dismiss" }).boundingBox() : null;
  return { page, rows: rowsOfBackground(at, viewport.width, viewport.height), dismiss };
}

/** When this start of the window drew the share card (told by `withCard` rows against `plain` ones), puts it away; gives the screen then. */
export async function putAwayShareCard(today, withCard, plainRows) {
  const rows = rowsOfBackground((x, y) => pixel(today, x, y), today.width, today.height);
  if (distance(rows, withCard.rows) >= distance(rows, plainRows)) return today;
  xdotool("mousemove", "--window", window, ...centre(withCard.dismiss), "click", "1");
  xdotool("mousemove", "--window", window, "0", "0");
  return waitForScreen(window, "share card dismissed", (img) => differing(img, today) > 5000);
}

// ---- server side -----------------------------------------------------------------------------
export async function waitForRow(what, query, vars) {
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline) {
    const value = sql(query, vars);
    if (value) return value;
    await sleep(200);
  }
  throw new Error(`${what}: nothing within ${WAIT_MS} ms`);
}

// ---- the run ---------------------------------------------------------------------------------
/** Starts the program (or `which` one) on the display with a fresh home, or `again` one; one program runs at a time. */
export function launch(again, which = program) {
  child?.kill("SIGKILL");
  home = again ?? mkdtempSync(join(tmpdir(), "vantry-signin-window-"));
  if (!again) homes.push(home);
  childOutput = "";
  window = undefined;
  shots.length = 0;
  child = spawn(which, [], {
    env: {
      ...process.env,
      ...sandboxEnv(),
      DISPLAY: display,
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
      XDG_CONFIG_HOME: join(home, "config"),
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const ended = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal, at: Date.now() })));
  child.stdout.on("data", (chunk) => (childOutput += chunk));
  child.stderr.on("data", (chunk) => (childOutput += chunk));
  return { ended };
}

/**
 * The screen once what was just typed into `before` is drawn and it holds still. A screen is told from
 * the next one by comparing with this: on a loaded machine the typed text alone differs from the empty
 * screen enough to pass for a new one.
 */
export async function typedScreen(window, name, before) {
  let last = await waitForScreen(window, name, (img) => differing(img, before) > 300);
  return waitForScreen(window, `${name}, settled`, (img) => {
    const still = differing(img, last) < 100;
    last = img;
    return still;
  });
}

/** Signs `email` in by its mailed code on the window's sign-in screen; gives the screens it passed. */
export async function signInInWindow(window, email) {
  const signIn = await waitForScreen(window, "sign-in", isCardScreen);
  // The address field has the focus when the screen opens.
  xdotool("windowfocus", "--sync", window);
  xdotool("type", "--delay", "25", email);
  const addressTyped = await typedScreen(window, "address typed", signIn);
  const { code } = await expectMail(email, async () => xdotool("key", "Return"));

  const codeScreen = await waitForScreen(
    window,
    "code",
    (img) => isCardScreen(img) && differing(img, addressTyped) > 2000 && differing(img, signIn) > 2000,
  );
  // The code field is the first focusable element of that screen.
  xdotool("key", "Tab");
  xdotool("type", "--delay", "25", code);
  const codeTyped = await typedScreen(window, "code typed", codeScreen);
  xdotool("key", "Return");
  return { signIn, codeScreen, codeTyped };
}

/** Signs a new address in by its mailed code and waits for onboarding; the name field has the focus then. */
export async function signInNewUser() {
  window = await findWindow();
  const email = newAddress("window");
  const { signIn, codeScreen, codeTyped } = await signInInWindow(window, email);

  const userId = await waitForRow(
    "a session for the address",
    `select s.user_id from auth.sessions s join auth.users u on u.id = s.user_id
      where lower(u.email) = lower(:'email') and s.revoked_at is null limit 1`,
    { email },
  );
  // A new user is greeted by onboarding, whose first field has the focus.
  const named = await waitForScreen(
    window,
    "onboarding",
    (img) =>
      isCardScreen(img) &&
      differing(img, codeTyped) > 2000 &&
      differing(img, codeScreen) > 2000 &&
      differing(img, signIn) > 2000,
  );
  return { userId, signIn, named };
}

/** Names the new user "Ada" on onboarding, skips its second step and waits for Today; gives its screenshot. */
export async function onboardToToday(userId, named) {
  xdotool("type", "--delay", "25", "Ada");
  xdotool("key", "Return");
  await waitForRow("the onboarding name stored", `select name from public.profiles where id = :'id' and name = 'Ada'`, {
    id: userId,
  });
  const about = await waitForScreen(window, "onboarding, second step", (img) => {
    return isCardScreen(img) && differing(img, named) > 2000 && lowestAccentBar(img) !== null;
  });
  const skip = lowestAccentBar(about);
  xdotool("mousemove", "--window", window, String(skip.x), String(skip.y), "click", "1");
  // Today fills the window: its side bar covers the band the card screens leave as background.
  return waitForScreen(window, "today", (img) => share(img, 0, Math.floor(img.width / 6), background) < 0.5);
}

const homes = [];
/** Starts the display before the file's tests and ends it, and the program, after them. */
export function useDisplay() {
  before(async () => {
    display = await startXvfb();
  });
  after(async () => {
    if (child?.pid !== undefined && child.exitCode === null && child.signalCode === null) {
      const gone = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGKILL");
      await gone;
    }
    xvfb?.kill("SIGTERM");
    // The web view's helper processes outlive the program by a moment and may still be writing
    // their shader cache into its home, so a directory can refill while it is being removed.
    // A folder still being written after two seconds is left to the system's temporary-file cleanup:
    // it holds only caches, and the tests of the file have already passed or failed on their own.
    for (const dir of homes) {
      try {
        rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      } catch (error) {
        console.error(`left ${dir}: ${error.code ?? error.message}`);
      }
    }
  });
}

export function report() {
  mkdirSync(shotsDir, { recursive: true });
  try {
    // import waits for ever on a window that is gone
    if (window && child?.exitCode === null && child?.signalCode === null)
      shots.push({ name: "at-failure", img: screenshot(window) });
  } catch {
    // the window may be gone
  }
  for (const { name, img } of shots) {
    const file = join(shotsDir, `${name.replace(/\W+/g, "-")}.png`);
    const converted = spawnSync("convert", ["ppm:-", file], { input: img.ppm });
    if (converted.status !== 0) writeFileSync(file.replace(/png$/, "ppm"), img.ppm);
  }
  console.error(`screenshots in ${shotsDir}\n--- program output\n${childOutput}`);
}
