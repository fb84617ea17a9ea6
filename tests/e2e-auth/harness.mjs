// Shared pieces of the sign-in end-to-end tests: the settings, the browser, the mailbox and the
// steps a person takes on the session screens.
import { randomUUID } from "node:crypto";
import { chromium } from "playwright-core";

// ---- settings --------------------------------------------------------------------------------
/** Base address of the running server; it serves the built front end at "/". */
export const SERVER_URL = (process.env.SERVER_URL ?? "").replace(/\/+$/, "");
/** Address of the server's loopback mailbox: JSON list of {to, subject, text} (text holds the link and code). */
export const MAILBOX_JSON_URL = process.env.MAILBOX_JSON_URL ?? "";
export const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";
/** Upper bound for one wait (a mail arriving, a screen showing). */
export const STEP_MS = Number(process.env.E2E_STEP_MS ?? 15000);

/** Re-checks `check` until it gives a truthy value (returned) or `ms` (STEP_MS) passes. */
export async function poll(what, check, ms = STEP_MS) {
  const deadline = Date.now() + ms;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  throw new Error(`${what}: not within ${ms} ms (last: ${JSON.stringify(last)})`);
}

/** Whether a face of `document.fonts` ({ family, weight, style }) draws `family` at `weight`; a
 * variable face names its range of weights ("100 900"). */
export function faceCovers(face, family, weight, style = "normal") {
  const [low, high = low] = String(face.weight).split(" ").map(Number);
  return face.family.replace(/"/g, "") === family && face.style === style && low <= weight && weight <= high;
}

if (!SERVER_URL || !MAILBOX_JSON_URL) {
  throw new Error("set SERVER_URL and MAILBOX_JSON_URL to the running server and its mailbox");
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
      return { context, page, backend };
    },
    close: () => browser.close(),
  };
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

export function newAddress(label) {
  return `e2e-${label}-${Date.now()}-${randomUUID().slice(0, 8)}@example.com`;
}

// ---- mailbox ---------------------------------------------------------------------------------
async function mailsTo(address) {
  const reply = await fetch(MAILBOX_JSON_URL);
  if (!reply.ok) throw new Error(`mailbox answered ${reply.status}`);
  const body = await reply.json();
  const messages = Array.isArray(body) ? body : (body.messages ?? []);
  return messages.filter((m) => [m.to].flat().some((to) => String(to).toLowerCase().includes(address.toLowerCase())));
}

/** Runs `action`, then waits for a new mail to `address` and returns its link and code. */
export async function expectMail(address, action) {
  const before = (await mailsTo(address)).length;
  await action();
  const deadline = Date.now() + STEP_MS;
  while (Date.now() < deadline) {
    const mails = await mailsTo(address);
    if (mails.length > before) {
      // The mailbox lists the newest first; take the newest whatever the order.
      const mail = mails.reduce((a, b) => (Number(b.id ?? 0) > Number(a.id ?? 0) ? b : a));
      const body = String(mail.text ?? "");
      const link = body.match(/https?:\/\/[^\s<>"')]+/)?.[0] ?? "";
      const code = body.replace(/https?:\/\/\S+/g, " ").match(/(?<!\d)\d{6}(?!\d)/)?.[0] ?? "";
      if (!link || !code) throw new Error(`mail to ${address} lacks a link or a code:\n${body}`);
      return { link, code, subject: mail.subject };
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  throw new Error(`no mail to ${address} within ${STEP_MS} ms`);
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
  await page.getByRole("button", { name: /sign out/i }).first().click();
  await page.getByRole("button", { name: text.sendLink }).waitFor({ timeout: STEP_MS });
}

/** Opens the settings screen through the remembered screen. */
export async function openSettings(page) {
  await page.evaluate(() => localStorage.setItem("lastScreen", "settings"));
  await page.reload();
}
