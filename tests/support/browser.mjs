// The built page in Debian's Chromium (playwright-core, never a downloaded browser): one browser
// per test file, a context per person, the texts of the session screens and the steps a person takes
// there and on the main layout.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { SERVER_URL, client, expectMail, newAddress } from "./backend.mjs";
import { STEP_MS, poll } from "./wait.mjs";

export const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";

/** Whether a face of `document.fonts` ({ family, weight, style }) draws `family` at `weight`; a
 * variable face names its range of weights ("100 900"). */
export function faceCovers(face, family, weight, style = "normal") {
  const [low, high = low] = String(face.weight).split(" ").map(Number);
  return face.family.replace(/"/g, "") === family && face.style === style && low <= weight && weight <= high;
}

export const chromiumFlags = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export const text = {
  sendLink: "Send sign-in link",
  checkEmail: "Check your email — we sent a sign-in link to",
  codeField: "Code from the email",
  signInWithCode: "Sign in with code",
  codeScreen: "Two-factor code",
  authenticatorField: "Authenticator code",
  wrongCode: "That code didn't work — check your authenticator app and try again.",
  cardCaption: "Two-Factor Authentication",
  cardField: "Code from your authenticator app",
  spentLink: "That sign-in link has expired or was already used. Send yourself a new one below.",
  codeFailed: "That code didn't work — check the email or send yourself a new one.",
  tooManyRequests: "Too many sign-in attempts from here just now. Wait a few minutes, then try again.",
  tooManyCodeTries:
    "Too many tries just now. Wait a few minutes before entering a code again — or open the link in the email.",
};

// ---- browser ---------------------------------------------------------------------------------
/** One Chromium (playwright gives it a fresh temporary profile); each `person()` is its own context. */
export async function launch() {
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumFlags, headless: true });
  return {
    /** `options` as for a new context (`storageState`: a tab that crashed, its storage kept). */
    async person(options = {}) {
      const context = await browser.newContext(options);
      const page = await context.newPage();
      const backend = watchBackend(page);
      page.on("pageerror", (error) => console.error("page error:", error.message));
      // What the page itself reports failing goes to the stage's log, for a test that fails later.
      page.on("console", (m) => m.type() === "error" && console.error(`page console (${m.location().url}):`, m.text()));
      return { context, page, backend };
    },
    close: () => browser.close(),
  };
}

export const stepTimeout = { timeout: 180_000 };

/** One Chromium for the file's tests, started before them; `person()` opens a context of its own. */
export function useBrowser() {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });
  return { person: (...args) => browser.person(...args) };
}

/** Remembers the backend's base address and key from the page's own requests. */
function watchBackend(page) {
  const seen = { base: "", apikey: "" };
  page.on("request", (request) => {
    const at = request.url().indexOf("/auth/v1/");
    if (at < 0) return;
    seen.base = request.url().slice(0, at);
    seen.apikey = request.headers()["apikey"] ?? seen.apikey;
  });
  return seen;
}

// ---- screens ---------------------------------------------------------------------------------
export async function openApp(page, query = "") {
  await page.goto(`${SERVER_URL}/${query}`);
}

/** Types the address and sends the link; returns the mail (link and code). */
export async function requestMail(page, address) {
  await page.getByLabel("Email address").fill(address);
  const mail = await expectMail(address, () => page.getByRole("button", { name: text.sendLink }).click());
  await page.getByText(text.checkEmail).waitFor({ timeout: STEP_MS });
  return mail;
}

export async function storedSession(page) {
  return page.evaluate(() => {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i) ?? "";
      if (/^sb-.*-auth-token$/.test(key)) return JSON.parse(localStorage.getItem(key) ?? "null");
    }
    return null;
  });
}

/** Waits until a session is stored and neither the sign-in nor the code screen shows. */
export async function waitSignedIn(page) {
  const deadline = Date.now() + STEP_MS;
  while (Date.now() < deadline) {
    const onSessionScreens =
      (await page.getByRole("button", { name: text.sendLink }).count()) +
      (await page.getByText(text.checkEmail).count()) +
      (await page.getByText(text.codeScreen, { exact: true }).count());
    // Read after the screens, so the session is the one that opened the app.
    const session = await storedSession(page);
    if (session?.access_token && onSessionScreens === 0) return session;
    await page.waitForTimeout(150);
  }
  throw new Error(`not signed in within ${STEP_MS} ms (at ${page.url()})`);
}

/** Signs in through the mailed code, leaving the page on the code screen or in the app. */
export async function signInByCode(page, address) {
  await openApp(page);
  const { code } = await requestMail(page, address);
  await page.getByLabel(text.codeField).fill(code);
  await page.getByRole("button", { name: text.signInWithCode }).click();
}

/** A new user passes onboarding (name, then skip) when it shows. */
export async function passOnboarding(page) {
  const nameField = page.getByPlaceholder("Your name");
  try {
    await nameField.waitFor({ timeout: 5000 });
  } catch {
    return;
  }
  // The name is stored by the profile save that follows; wait for it, or the next page onboards again.
  const saved = page.waitForResponse(
    (r) => r.url().includes("/rest/v1/profiles") && r.request().method() !== "GET" && r.ok(),
    { timeout: STEP_MS },
  );
  await nameField.fill("Ada");
  await nameField.press("Enter");
  await page.getByText("Skip for now").click();
  await saved;
}

/** Signs out the way a person does, through the app's own button. */
export async function signOutInApp(page) {
  await page
    .getByRole("button", { name: /sign out/i })
    .first()
    .click();
  await page.getByRole("button", { name: text.sendLink }).waitFor({ timeout: STEP_MS });
}

/** Opens a screen of the signed-in app (its id: "settings", "help") through the remembered screen. */
export async function openRememberedScreen(page, id) {
  await page.evaluate((screen) => localStorage.setItem("lastScreen", screen), id);
  await page.reload();
}

// ---- the main layout ------------------------------------------------------------------------
/** The REST interface with the token `page` holds now; it stays this user's after the page moves on. */
export async function restAs(page) {
  const session = await storedSession(page);
  assert.ok(session?.access_token, "no stored session");
  return { rest: client(session.access_token), userId: session.user.id };
}

export const mainLayout = (page) => page.getByRole("navigation", { name: "Main" }).waitFor({ timeout: STEP_MS });

/** Opens a screen through its button in the main navigation. */
export const navTo = (page, label) =>
  page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: label, exact: true }).click();

/** Reloads the page and opens a screen again, to see what was stored rather than what was kept. */
export async function reloadInto(page, label) {
  await page.reload();
  await mainLayout(page);
  await navTo(page, label);
}

/**
 * A new person of `browser` (useBrowser) signed in and onboarded, on the main layout, with `name` as the
 * profile's name; `prepare(page)` runs before the page opens and what it returns is added.
 */
export async function namedPerson(browser, label, name, prepare = async () => ({})) {
  const who = await browser.person();
  const prepared = await prepare(who.page);
  await onboardToMain(who.page, newAddress(label));
  const as = await restAs(who.page);
  assert.equal((await as.rest.from("profiles").update({ name }).eq("id", as.userId)).error, null);
  return { ...who, ...as, ...prepared };
}

/** A new user at `address` signed in by code and through onboarding, on the main layout. */
export async function onboardToMain(page, address) {
  await signInByCode(page, address);
  await waitSignedIn(page);
  await passOnboarding(page);
  await mainLayout(page);
}

/** As onboardToMain, and waits until the profile is stored. */
export async function signedInToMain(page, address) {
  await onboardToMain(page, address);
  const { rest, userId } = await restAs(page);
  // The onboarding name is saved 600 ms later; a reload before that would onboard again.
  await poll("the profile stored", async () => {
    const { data } = await rest.from("profiles").select("name").eq("id", userId).maybeSingle();
    return data?.name;
  });
  return { rest, userId };
}

export async function addTaskOnToday(page, name) {
  await page.getByRole("button", { name: "Add a task" }).click();
  await page.getByPlaceholder("Task name").fill(name);
  await page.getByRole("button", { name: "Add to list" }).click();
  await page.getByRole("button", { name: `Mark ${name} done` }).waitFor({ timeout: STEP_MS });
}
