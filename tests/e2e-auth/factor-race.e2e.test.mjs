// The set-up card against another session of the same user that keeps enrolling factors of its own
// every 250 ms: the owner's set-up in the page succeeds, the other session never reaches aal2, and
// a page of that session that tries to finish its own set-up is told what to do.
// Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY, VANTRY_TEST_DB_URL.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { SERVER_URL, newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import {
  launch,
  openRememberedScreen,
  passOnboarding,
  signInByCode,
  storedSession,
  text,
  waitSignedIn,
} from "../support/browser.mjs";
import { secondsLeftInStep, totp } from "../support/totp.mjs";

const anonKey = process.env.VANTRY_TEST_ANON_KEY ?? "";
const dbUrl = process.env.VANTRY_TEST_DB_URL ?? "";
if (!anonKey || !dbUrl) throw new Error("set VANTRY_TEST_ANON_KEY and VANTRY_TEST_DB_URL");

const sql = (query) => execFileSync("psql", ["-XAtq", dbUrl, "-c", query], { encoding: "utf8" }).trim();
const aalOf = (token) => JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString()).aal;
const factorOnElsewhere =
  "Two-factor authentication was already turned on for your account, from another device or tab. To change it, sign out and sign in again with your authenticator code.";

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

/** Opens the card's set-up and returns the secret it shows. */
async function startSetup(page) {
  const qr = page.getByAltText("Scan with your authenticator app");
  // Each try removes the unfinished set-ups first; a refusal says to try again, so the person does.
  for (let tries = 0; tries < 3 && !(await qr.count()); tries++) {
    await page.getByRole("button", { name: "Set up two-factor" }).click();
    await poll(
      "set-up shown or refused",
      async () => (await qr.count()) || (await page.getByText("Couldn't start setup — try again.").count()),
    );
  }
  await qr.waitFor({ timeout: STEP_MS });
  return (await page.getByText("Can't scan? Enter this code manually:").locator("span").textContent()).trim();
}

/** A code with time left in its step to be typed and checked. */
async function currentCode(secret) {
  if (secondsLeftInStep() <= 4) await new Promise((resolve) => setTimeout(resolve, secondsLeftInStep() * 1000 + 200));
  return totp(secret);
}

test(
  "another session enrolling every 250 ms neither spoils the owner's set-up nor reaches aal2",
  { timeout: 180_000 },
  async () => {
    const address = newAddress("race");
    const owner = await browser.person();
    await signInByCode(owner.page, address);
    await waitSignedIn(owner.page);
    await passOnboarding(owner.page);
    await openRememberedScreen(owner.page, "settings");
    await owner.page.getByText(text.cardCaption).waitFor({ timeout: STEP_MS });

    // The other session: a second browser signed in by mail alone, driven also from here by its tokens.
    const other = await browser.person();
    await signInByCode(other.page, address);
    const otherSession = await waitSignedIn(other.page);
    await openRememberedScreen(other.page, "settings");
    const otherSecret = await startSetup(other.page);
    const s1 = createClient(SERVER_URL, anonKey, {
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
      realtime: { transport: WebSocket },
    });
    const { error: setError } = await s1.auth.setSession({
      access_token: otherSession.access_token,
      refresh_token: otherSession.refresh_token,
    });
    assert.equal(setError, null);

    const enrolments = [];
    let stop = false;
    const loop = (async () => {
      for (let i = 0; i < 400 && !stop; i++) {
        const { data, error } = await s1.auth.mfa.enroll({ factorType: "totp" });
        enrolments.push({ at: Date.now(), data, code: error?.code ?? null });
        await new Promise((resolve) => setTimeout(resolve, 250));
      }
    })();

    try {
      await poll("the other session has enrolled", () => enrolments.some((e) => e.data));
      const secret = await startSetup(owner.page);
      await owner.page.getByLabel(text.cardField).fill(await currentCode(secret));
      await owner.page.getByRole("button", { name: "Verify & enable" }).click();
      await owner.page.getByText("Enabled", { exact: true }).waitFor({ timeout: STEP_MS });
      const enabledAt = Date.now();
      await poll("enrolments refused after the set-up", () =>
        enrolments.some((e) => e.at > enabledAt && e.code === "insufficient_aal"),
      );
    } finally {
      stop = true;
      await loop;
    }

    // Only the owner's factor is left, and none of the other session's set-ups can be passed.
    assert.equal(
      sql(
        `select string_agg(f.status, ',') from auth.mfa_factors f join auth.users u on u.id = f.user_id where u.email = '${address}'`,
      ),
      "verified",
    );
    const made = enrolments.filter((e) => e.data);
    assert.ok(made.length > 0);
    for (const { data } of made) {
      const tried = await s1.auth.mfa.challengeAndVerify({ factorId: data.id, code: totp(data.totp.secret) });
      assert.equal(tried.error?.code, "insufficient_aal");
    }
    assert.equal(aalOf((await s1.auth.getSession()).data.session.access_token), "aal1");

    // The other page finishes its own set-up: refused, with what to do instead.
    await other.page.getByLabel(text.cardField).fill(await currentCode(otherSecret));
    await other.page.getByRole("button", { name: "Verify & enable" }).click();
    await other.page.getByText(factorOnElsewhere).waitFor({ timeout: STEP_MS });
    assert.equal(aalOf((await storedSession(other.page)).access_token), "aal1");
    assert.equal(
      sql(
        `select count(*) from auth.sessions s join auth.users u on u.id = s.user_id where u.email = '${address}' and s.aal = 'aal2'`,
      ),
      "1",
      "only the owner's session passed the factor",
    );

    await owner.context.close();
    await other.context.close();
  },
);
