// Sign-in, second factor and sign-out, driven through the built page in Chromium against the
// running server and its mailbox. Settings: SERVER_URL, MAILBOX_JSON_URL (see tests/support/backend.mjs).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { newAddress, startOwnServer } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import {
  launch,
  openApp,
  openRememberedScreen,
  passOnboarding,
  requestMail,
  signInByCode,
  signOutInApp,
  storedSession,
  text,
  waitSignedIn,
} from "../support/browser.mjs";
import { secondsLeftInStep, totp } from "../support/totp.mjs";

const stepTimeout = { timeout: 120_000 };
let browser;

before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

describe("signing in", () => {
  test("by the link from the mailbox; the address is cleaned afterwards", stepTimeout, async () => {
    const { page, context } = await browser.person();
    await openApp(page);
    const { link } = await requestMail(page, newAddress("link"));
    await page.goto(link);
    const session = await waitSignedIn(page);
    assert.ok(session.refresh_token);
    assert.doesNotMatch(page.url(), /access_token|refresh_token/);
    await context.close();
  });

  test("a used link brings the user back to the sign-in screen with an explanation", stepTimeout, async () => {
    const { page, context } = await browser.person();
    await openApp(page);
    const { link } = await requestMail(page, newAddress("reuse"));
    await page.goto(link);
    await waitSignedIn(page);
    await passOnboarding(page);
    await signOutInApp(page);
    await page.goto(link);
    await page.getByText(text.spentLink).waitFor({ timeout: STEP_MS });
    assert.doesNotMatch(page.url(), /error/);
    await context.close();
  });

  test("by the 6-digit code from the same mail", stepTimeout, async () => {
    const { page, context } = await browser.person();
    await signInByCode(page, newAddress("code"));
    await waitSignedIn(page);
    await context.close();
  });

  test("an invite link opened while signed out is kept and handed over after sign-in", stepTimeout, async () => {
    const { page, context } = await browser.person();
    const invite = randomUUID();

    // Not an id: parked as the id of no invite, so the Groups screen will say the link is wrong.
    await openApp(page, "?join=not-an-invite");
    await page.getByRole("button", { name: text.sendLink }).waitFor({ timeout: STEP_MS });
    assert.equal(
      await page.evaluate(() => localStorage.getItem("pendingGroupInvite")),
      "00000000-0000-0000-0000-000000000000",
    );
    assert.equal(new URL(page.url()).search, "");

    await openApp(page, `?join=${invite}&ref=mail`);
    await page.getByRole("button", { name: text.sendLink }).waitFor({ timeout: STEP_MS });
    assert.equal(new URL(page.url()).search, "?ref=mail");
    assert.equal(await page.evaluate(() => localStorage.getItem("pendingGroupInvite")), invite);

    const { link } = await requestMail(page, newAddress("invite"));
    await page.goto(link);
    await waitSignedIn(page);
    // App takes the id after its first load and opens the Groups screen with it.
    await poll("invite handed over", () =>
      page.evaluate(
        () => localStorage.getItem("pendingGroupInvite") === null && localStorage.getItem("lastScreen") === "groups",
      ),
    );
    await context.close();
  });
});

describe("second factor", () => {
  const address = newAddress("totp");
  let page;
  let context;
  let secret = "";
  let lastStep = -1;

  // A fresh code in a step not used before, with time left to type it.
  async function nextCode() {
    for (;;) {
      const step = Math.floor(Date.now() / 30_000);
      if (step !== lastStep && secondsLeftInStep() > 3) {
        lastStep = step;
        return totp(secret);
      }
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }

  before(async () => {
    ({ page, context } = await browser.person());
  });
  after(async () => {
    await context?.close();
  });

  test("enrolling an authenticator with a computed code", stepTimeout, async () => {
    await signInByCode(page, address);
    await waitSignedIn(page);
    await passOnboarding(page);
    await openRememberedScreen(page, "settings");
    await page.getByText(text.cardCaption).waitFor({ timeout: STEP_MS });
    await page.getByRole("button", { name: "Set up two-factor" }).click();

    const qr = page.getByAltText("Scan with your authenticator app");
    await qr.waitFor({ timeout: STEP_MS });
    assert.match((await qr.getAttribute("src")) ?? "", /^data:image\/svg\+xml/);
    assert.ok(await qr.evaluate((img) => img.complete && img.naturalWidth > 0), "the QR code image renders");
    secret = (await page.getByText("Can't scan? Enter this code manually:").locator("span").textContent()).trim();
    assert.match(secret, /^[A-Z2-7]+=*$/);

    await page.getByLabel(text.cardField).fill(await nextCode());
    await page.getByRole("button", { name: "Verify & enable" }).click();
    await page.getByText("Enabled", { exact: true }).waitFor({ timeout: STEP_MS });
  });

  test("signing out and in again asks for the code", stepTimeout, async () => {
    await signOutInApp(page);
    await signInByCode(page, address);
    await page.getByText(text.codeScreen, { exact: true }).waitFor({ timeout: STEP_MS });
  });

  test("a wrong code is refused, then the right one opens the app", stepTimeout, async () => {
    const right = totp(secret);
    const wrong = String((Number(right) + 500_000) % 1_000_000).padStart(6, "0");
    await page.getByLabel(text.authenticatorField).fill(wrong);
    await page.getByRole("button", { name: "Verify" }).click();
    await page.getByText(text.wrongCode).waitFor({ timeout: STEP_MS });

    await page.getByLabel(text.authenticatorField).fill(await nextCode());
    await page.getByRole("button", { name: "Verify" }).click();
    const session = await waitSignedIn(page);
    const payload = JSON.parse(Buffer.from(session.access_token.split(".")[1], "base64url").toString());
    assert.equal(payload.aal, "aal2");
  });

  test("turning the factor off: the next sign-in needs only the mail", stepTimeout, async () => {
    await openRememberedScreen(page, "settings");
    await page.getByText("Enabled", { exact: true }).waitFor({ timeout: STEP_MS });
    page.once("dialog", (dialog) => void dialog.accept());
    await page.getByRole("button", { name: "Turn off" }).click();
    await page.getByRole("button", { name: "Set up two-factor" }).waitFor({ timeout: STEP_MS });

    await signOutInApp(page);
    await signInByCode(page, address);
    await waitSignedIn(page);
  });
});

describe("signing out", () => {
  test("ends every session of the user: another browser's refresh fails", stepTimeout, async () => {
    const address = newAddress("global");
    const first = await browser.person();
    const second = await browser.person();
    await signInByCode(first.page, address);
    await waitSignedIn(first.page);
    await passOnboarding(first.page);
    await signInByCode(second.page, address);
    await waitSignedIn(second.page);

    const { base, apikey } = second.backend;
    assert.ok(base && apikey, "the page's backend requests were seen");
    const refresh = (token) =>
      fetch(`${base}/auth/v1/token?grant_type=refresh_token`, {
        method: "POST",
        headers: { apikey, Authorization: `Bearer ${apikey}`, "Content-Type": "application/json" },
        body: JSON.stringify({ refresh_token: token }),
      });

    const before = await refresh((await storedSession(second.page)).refresh_token);
    assert.equal(before.status, 200, "a refresh works while signed in");
    const { refresh_token: current } = await before.json();

    await signOutInApp(first.page);
    const afterSignOut = await refresh(current);
    assert.ok(
      afterSignOut.status >= 400 && afterSignOut.status < 500,
      `refresh after sign-out: ${afterSignOut.status}`,
    );
    const body = await afterSignOut.json();
    assert.ok(body.code || body.error_code || body.msg || body.error, "the refusal is a readable auth error");

    await first.context.close();
    await second.context.close();
  });
});

describe("sign-in limits", () => {
  let own;
  before(async () => {
    // A server of its own (the stage's page, settings and database server), with limits this test reaches.
    own = await startOwnServer({ VANTRY_OTP_PER_CLIENT: "1", VANTRY_VERIFY_PER_CLIENT: "2" });
  });
  after(() => own?.stop());

  test("a refused mail request and refused code checks say what to do", stepTimeout, async () => {
    const { page, context } = await browser.person();
    await page.goto(`${own.url}/`);
    const address = newAddress("limited");
    await page.getByLabel("Email address").fill(address);
    await page.getByRole("button", { name: text.sendLink }).click();
    await page.getByText(text.checkEmail).waitFor({ timeout: STEP_MS });
    await page.getByRole("button", { name: "Send it again" }).click();
    await page.getByText(text.tooManyRequests).waitFor({ timeout: STEP_MS });

    for (let i = 0; i < 2; i++) {
      await page.getByLabel(text.codeField).fill(i ? "000001" : "000000");
      await page.getByRole("button", { name: text.signInWithCode }).click();
      await page.getByText(text.codeFailed).waitFor({ timeout: STEP_MS });
    }
    await page.getByLabel(text.codeField).fill("000002");
    await page.getByRole("button", { name: text.signInWithCode }).click();
    await page.getByText(text.tooManyCodeTries).waitFor({ timeout: STEP_MS });
    await context.close();
  });
});
