// The built page in Debian's Chromium: layout at a wide and a narrow window, fonts from the
// bundled files, and no request to any host but the loopback server.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { SERVER_URL, newAddress } from "../support/backend.mjs";
import { STEP_MS } from "../support/wait.mjs";
import { chromiumFlags, faceCovers, signInByCode, waitSignedIn } from "../support/browser.mjs";
import { decodePng } from "../support/png.mjs";

const top = resolve(import.meta.dirname, "../..");
const shots = join(top, "build", "browser-shots");

let served, context, profileDir, aboutStepAlign;
const foreign = [];
const fontResponses = [];

function isLoopback(url) {
  const u = new URL(url);
  if (u.protocol === "data:" || u.protocol === "blob:") return true;
  return ["127.0.0.1", "localhost", "[::1]"].includes(u.hostname);
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  served = { origin: SERVER_URL };
  profileDir = mkdtempSync(join(tmpdir(), "vantry-chromium-"));
  context = await chromium.launchPersistentContext(profileDir, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: chromiumFlags,
    viewport: { width: 1280, height: 820 },
  });
  // Anything aimed elsewhere is recorded and never sent.
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (!isLoopback(url)) {
      foreign.push(url);
      return route.abort();
    }
    return route.continue();
  });
  context.on("response", (r) => {
    if (r.url().endsWith(".woff2")) fontResponses.push({ url: r.url(), status: r.status() });
  });
  // The layout lives behind sign-in: sign a new user in once; the session stays in the profile.
  const page = await context.newPage();
  await signInByCode(page, newAddress("shell"));
  await waitSignedIn(page);
  // Onboarding by hand, to see the "about" step as drawn.
  const saved = page.waitForResponse(
    (r) => r.url().includes("/rest/v1/profiles") && r.request().method() !== "GET" && r.ok(),
  );
  await page.getByPlaceholder("Your name").fill("Ada");
  await page.getByPlaceholder("Your name").press("Enter");
  await page.getByText("Skip for now").waitFor();
  aboutStepAlign = await page.evaluate(() =>
    [...document.querySelectorAll("p, div")]
      .filter(
        (el) =>
          /^(A little more|Age \(optional\)|Pronouns|Gender)/.test(el.textContent ?? "") && el.children.length === 0,
      )
      .map((el) => [el.textContent.slice(0, 13), getComputedStyle(el).textAlign]),
  );
  await page.getByText("Skip for now").click();
  await saved;
  await page.close();
});

after(async () => {
  await context?.close();
  if (profileDir) rmSync(profileDir, { recursive: true, force: true });
});

const near = (got, want, tol = 3) => got.every((v, i) => Math.abs(v - want[i]) <= tol);
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

async function openAt(width, height, name) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(served.origin + "/");
  await page.locator('[data-testid="sidebar"]').waitFor({ state: "attached" });
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(200);
  const png = await page.screenshot({ fullPage: false });
  writeFileSync(join(shots, name), png);
  return { page, img: decodePng(png), errors };
}

test("wide window: sidebar with the navigation, no bottom bar", async () => {
  const { page, img, errors } = await openAt(1280, 820, "wide-1280x820.png");
  assert.deepEqual(errors, []);
  assert.equal(await page.title(), "vantry — by coravel co.");
  const sidebar = await page.getByTestId("sidebar").boundingBox();
  assert.deepEqual([sidebar.x, sidebar.width, sidebar.height], [0, 224, 820]);
  assert.equal(await page.getByTestId("bottom-bar").isVisible(), false);
  assert.equal(await page.getByTestId("mobile-header").isVisible(), false);

  // Pixels: the sidebar panel on the left, the page colour beside it, the highlighted entry's border.
  assert.ok(near(img.pixel(100, 800), hex("#2A1F1A")), `sidebar pixel ${img.pixel(100, 800)}`);
  // In the content column's margin: the Today screen fills its middle.
  assert.ok(near(img.pixel(260, 400), hex("#1B1716")), `content pixel ${img.pixel(260, 400)}`);
  const today = await page.getByRole("navigation", { name: "Main" }).getByText("Today").boundingBox();
  assert.ok(near(img.pixel(Math.round(today.x) + 0, Math.round(today.y + today.height / 2)), hex("#C09373"), 12));
  const bright = countBright(img, 0, 0, 224, 120);
  assert.ok(bright > 50, "the wordmark and clock are drawn");
  await page.close();
});

test("narrow window (767 px): header and bottom bar, no sidebar", async () => {
  const { page, img, errors } = await openAt(767, 820, "narrow-767x820.png");
  assert.deepEqual(errors, []);
  assert.equal(await page.getByTestId("sidebar").isVisible(), false);
  const bar = await page.getByTestId("bottom-bar").boundingBox();
  assert.equal(bar.x, 0);
  assert.equal(bar.width, 767);
  assert.equal(Math.round(bar.y + bar.height), 820);
  const header = await page.getByTestId("mobile-header").boundingBox();
  assert.equal(header.y, 0);
  assert.ok(near(img.pixel(400, Math.round(header.height / 2)), hex("#2A1F1A")), "header panel");
  assert.ok(near(img.pixel(766, 817), hex("#2A1F1A"), 3) || near(img.pixel(383, 817), hex("#2A1F1A")), "bar panel");
  assert.ok(near(img.pixel(10, 400), hex("#1B1716")), "content page colour");
  // The first entry is current and drawn in the accent colour.
  const today = await page.getByRole("navigation", { name: "Bottom" }).getByText("Today").boundingBox();
  assert.ok(countColour(img, today, hex("#C09373"), 40) > 5, "the current entry is in the accent colour");
  await page.close();
});

test("fonts come from the page's own font files, named by the style sheet", async () => {
  const page = await context.newPage();
  await page.goto(served.origin + "/");
  await page.locator('[data-testid="sidebar"]').waitFor({ state: "attached" });
  await page.evaluate(() => document.fonts.ready);
  const loaded = await page.evaluate(() =>
    [...document.fonts]
      .filter((f) => f.status === "loaded")
      .map((f) => ({ family: f.family, weight: f.weight, style: f.style })),
  );
  for (const [family, weight] of [
    ["Jost", 400],
    ["DM Mono", 400],
    ["Playfair Display", 800],
  ]) {
    assert.ok(
      loaded.some((face) => faceCovers(face, family, weight)),
      `${family} ${weight} loaded (${JSON.stringify(loaded)})`,
    );
  }
  // Every face is a file of its own under /fonts/ on the page's server; the style sheet holds none.
  assert.ok(fontResponses.length > 0, "the page fetched its fonts");
  for (const r of fontResponses) {
    const url = new URL(r.url);
    assert.equal(url.origin, served.origin, r.url);
    assert.match(url.pathname, /^\/fonts\/[a-z0-9-]+\.woff2$/);
    assert.ok(r.status === 200 || r.status === 304, `${r.url}: ${r.status}`);
  }
  const sheet = await page.evaluate(async () =>
    (await fetch(document.querySelector('link[rel="stylesheet"]').href)).text(),
  );
  assert.ok(!sheet.includes("data:font"), "no font inside the style sheet");
  // Only the first screen's faces are fetched ahead of the styles.
  const preloaded = await page.evaluate(() =>
    [...document.querySelectorAll('link[rel="preload"][as="font"]')].map((l) => new URL(l.href).pathname),
  );
  assert.deepEqual(preloaded.sort(), [
    "/fonts/dm-mono-latin-400-normal.woff2",
    "/fonts/jost-latin-wght-normal.woff2",
    "/fonts/playfair-display-latin-wght-normal.woff2",
  ]);
  await page.close();
});

test("no request left the loopback server, and nothing registered a service worker", async () => {
  const page = await context.newPage();
  await page.goto(served.origin + "/");
  await page.locator('[data-testid="sidebar"]').waitFor({ state: "attached" });
  assert.deepEqual(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length), 0);
  await page.close();
  assert.deepEqual(foreign, []);
});

test("the page shell names its manifest by an absolute address, and the build has one style sheet", async () => {
  const page = await context.newPage();
  await page.goto(served.origin + "/");
  const manifest = await page.evaluate(async () => {
    const href = document.querySelector('link[rel="manifest"]').getAttribute("href");
    return { href, body: await (await fetch(href)).json() };
  });
  assert.equal(manifest.href, "/manifest.json");
  assert.equal(manifest.body.start_url, "/");
  assert.deepEqual(
    manifest.body.icons.map((i) => i.src),
    ["/icon-192.png", "/icon-512.png", "/icon-512.png"],
  );
  assert.equal(manifest.body.name, "Vantry by Coravel Co.");
  assert.equal(manifest.body.icons.at(-1).purpose, "maskable");
  await page.close();
  const css = readdirSync(join(top, "dist", "assets")).filter((f) => f.endsWith(".css"));
  assert.equal(css.length, 1, css.join(", "));
  assert.deepEqual(foreign, []);
});

test("an unknown path two levels deep with a query opens the application", async () => {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  const failed = [];
  page.on("response", (r) => {
    if (r.status() >= 400) failed.push(`${r.status()} ${r.url()}`);
  });
  await page.goto(served.origin + "/a/b?x=1");
  await page.locator('[data-testid="sidebar"]').waitFor({ state: "attached" });
  await page.getByRole("navigation", { name: "Main" }).getByText("Today").waitFor();
  // The icons and the manifest are found from there too.
  const icons = await page.evaluate(async () =>
    Promise.all(
      [...document.querySelectorAll('link[rel="icon"], link[rel="manifest"], link[rel="apple-touch-icon"]')].map(
        async (l) => {
          const r = await fetch(l.href);
          return `${r.status} ${(r.headers.get("content-type") ?? "").split(";")[0]}`;
        },
      ),
    ),
  );
  assert.deepEqual(icons, ["200 image/svg+xml", "200 application/json", "200 image/png"]);
  assert.deepEqual(errors, []);
  assert.deepEqual(failed, []);
  await page.close();
});

// ---- what a new user meets: screens at their top, figures and names that fit, grids, invite links

const nav = (page) => page.getByRole("navigation", { name: "Main" });

async function openScreen(page, entry, heading) {
  await nav(page).getByRole("button", { name: entry, exact: true }).click();
  await page.getByRole("heading", { name: heading, level: 1 }).waitFor({ timeout: STEP_MS });
}

/** Whether `inner` lies inside `outer` (both boxes), to the pixel. */
const inside = (inner, outer) =>
  inner.x >= outer.x - 0.5 &&
  inner.y >= outer.y - 0.5 &&
  inner.x + inner.width <= outer.x + outer.width + 0.5 &&
  inner.y + inner.height <= outer.y + outer.height + 0.5;

test("onboarding's about step keeps the card's centred text", () => {
  assert.ok(aboutStepAlign.length >= 4, JSON.stringify(aboutStepAlign));
  for (const [what, align] of aboutStepAlign) assert.equal(align, "center", what);
});

test("each screen opens at its top, whatever the last one was scrolled to", async () => {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 600 });
  await page.goto(served.origin + "/");
  await openScreen(page, "Help", "Help");
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  assert.ok((await page.evaluate(() => window.scrollY)) > 200, "Help is longer than the window");
  await openScreen(page, "Finance", "Financial Planner");
  assert.equal(await page.evaluate(() => window.scrollY), 0);
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await openScreen(page, "Help", "Help");
  assert.equal(await page.evaluate(() => window.scrollY), 0);
  const heading = await page.getByRole("heading", { name: "Help", level: 1, exact: true }).boundingBox();
  assert.ok(heading.y >= 0 && heading.y < 600, `heading at ${heading.y}`);
  await page.close();
});

test("the largest amount fits the Income and Net cards and its line, wide and at 768 px", async () => {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(served.origin + "/");
  await openScreen(page, "Finance", "Financial Planner");
  await page.getByRole("button", { name: "Add a transaction" }).click();
  await page.getByPlaceholder("What was it?").fill("The big one");
  await page.getByPlaceholder("Amount").fill("999999999999.99");
  await page.getByRole("button", { name: "Income", exact: true }).click();
  await page.getByRole("button", { name: "Add transaction" }).click();
  const figure = (label) => page.getByTestId(`total-${label}`);
  await figure("Net").getByText("$999,999,999,999.99").waitFor({ timeout: STEP_MS });
  for (const width of [1280, 768]) {
    await page.setViewportSize({ width, height: 900 });
    for (const label of ["Income", "Net"]) {
      const shown = await figure(label).evaluate((el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        const text = range.getBoundingClientRect();
        const card = el.parentElement.getBoundingClientRect();
        return {
          text: el.textContent,
          lines: new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size,
          right: text.right,
          cardRight: card.right,
          left: text.left,
          cardLeft: card.left,
        };
      });
      assert.equal(shown.text, "$999,999,999,999.99");
      // Three cards share 430 px at 768: there the longest figure may wrap after a separator, never spill.
      assert.ok(shown.lines <= (width >= 1024 ? 1 : 2), `${label} at ${width} px: ${shown.lines} lines`);
      assert.ok(
        shown.left >= shown.cardLeft && shown.right <= shown.cardRight,
        `${label} at ${width} px: ${JSON.stringify(shown)}`,
      );
    }
    const line = page.getByTestId("entry-amount");
    assert.equal(await line.textContent(), "+$999,999,999,999.99");
    assert.ok(
      inside(await line.boundingBox(), await page.getByRole("region", { name: "Transactions" }).boundingBox()),
      `the entry line at ${width} px`,
    );
  }
  await page.close();
});

test("a long task name is cut with an ellipsis on one line of its row", async () => {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(served.origin + "/");
  await openScreen(page, "Today", /./);
  const name = "Water the plants on the balcony and the ones in the hall ".repeat(2).trim();
  await page.getByRole("button", { name: "Add a task" }).click();
  await page.getByPlaceholder("Task name").fill(name);
  await page.getByRole("button", { name: "Add to list" }).click();
  const shown = page.getByRole("list", { name: "Tasks of the day" }).getByText(name, { exact: true });
  await shown.waitFor({ timeout: STEP_MS });
  const looks = await shown.evaluate((el) => ({
    overflow: getComputedStyle(el).textOverflow,
    cut: el.scrollWidth > el.clientWidth,
    height: el.getBoundingClientRect().height,
    lineHeight: parseFloat(getComputedStyle(el).lineHeight),
  }));
  assert.equal(looks.overflow, "ellipsis");
  assert.ok(looks.cut, "the name is longer than its row");
  assert.ok(looks.height <= looks.lineHeight + 1, `one line: ${JSON.stringify(looks)}`);
  assert.ok(
    inside(await shown.boundingBox(), await page.getByRole("region", { name: "Day", exact: true }).boundingBox()),
  );
  await page.close();
});

test("the lists home shows four kinds a row from 768 px, two below", async () => {
  const page = await context.newPage();
  for (const [width, columns] of [
    [768, 4],
    [767, 2],
  ]) {
    await page.setViewportSize({ width, height: 900 });
    await page.goto(served.origin + "/");
    const entry = width >= 768 ? nav(page) : page.getByRole("navigation", { name: "Bottom" });
    await entry.getByRole("button", { name: "Lists", exact: true }).click();
    const cards = page.locator("[data-kind]");
    await cards.first().waitFor({ timeout: STEP_MS });
    const tops = await cards.evaluateAll((els) =>
      els.slice(0, 5).map((el) => Math.round(el.getBoundingClientRect().top)),
    );
    const firstRow = tops.filter((t) => t === tops[0]).length;
    assert.equal(firstRow, columns, `${width} px: ${tops}`);
  }
  await page.close();
});

test("an invite link without an id says it doesn't look right, as one naming no invite does", async () => {
  const page = await context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  for (const [query, screen] of [
    ["?join=garbage", "Groups"],
    ["?listjoin=not-a-uuid", "Lists"],
    [`?listjoin=${"0".repeat(8)}-1111-4111-8111-${"1".repeat(12)}`, "Lists"],
  ]) {
    await page.goto(served.origin + "/" + query);
    await nav(page)
      .getByRole("button", { name: screen, exact: true })
      .and(page.locator('[aria-current="page"]'))
      .waitFor({ timeout: STEP_MS });
    await page.getByText("That invite link doesn't look right.").waitFor({ timeout: STEP_MS });
    assert.equal(new URL(page.url()).search, "", `${query} is gone from the address`);
  }
  // What the hand-off opened stays the screen to come back to; leave Today for the tests after.
  await page.evaluate(() => localStorage.setItem("lastScreen", "today"));
  await page.close();
});

function countBright(img, x0, y0, w, h) {
  let n = 0;
  for (let y = y0; y < y0 + h; y++) for (let x = x0; x < x0 + w; x++) if (img.pixel(x, y)[0] > 150) n++;
  return n;
}

function countColour(img, box, colour, tol) {
  let n = 0;
  for (let y = Math.round(box.y) - 24; y < box.y + box.height; y++)
    for (let x = Math.round(box.x); x < box.x + box.width; x++) if (y >= 0 && near(img.pixel(x, y), colour, tol)) n++;
  return n;
}
