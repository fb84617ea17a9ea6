// What the store's browser tests share: the browser, the REST interface as a page's user, and the
// first steps on Today. Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY
// (see tests/e2e-auth/harness.mjs).
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { SERVER_URL, STEP_MS, launch, passOnboarding, poll, signInByCode, storedSession, waitSignedIn } from "../e2e-auth/harness.mjs";

export const ANON_KEY = process.env.VANTRY_TEST_ANON_KEY ?? "";
if (!ANON_KEY) throw new Error("set VANTRY_TEST_ANON_KEY to the server's anonymous key");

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

/** The real client with `token` as its bearer (the anonymous key without one). */
export const client = (token) =>
  createClient(SERVER_URL, ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    // Node 20 has no WebSocket of its own; the realtime part is built with the client.
    realtime: { transport: WebSocket },
    ...(token ? { global: { headers: { Authorization: `Bearer ${token}` } } } : {}),
  });

/** The REST interface with the token `page` holds now; it stays this user's after the page moves on. */
export async function restAs(page) {
  const session = await storedSession(page);
  assert.ok(session?.access_token, "no stored session");
  return { rest: client(session.access_token), userId: session.user.id };
}

export const mainLayout = (page) => page.getByRole("navigation", { name: "Main" }).waitFor({ timeout: STEP_MS });

/** A new user at `address` signed in by code and onboarded, on the main layout with the profile stored. */
export async function signedInToMain(page, address) {
  await signInByCode(page, address);
  await waitSignedIn(page);
  await passOnboarding(page);
  await mainLayout(page);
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
