// What the help, settings and static-page browser tests share. Settings: SERVER_URL, MAILBOX_JSON_URL,
// VANTRY_TEST_DB_URL (superuser, for looking at rows the API never shows) and SUPPORT_ADDRESS (the
// server's VANTRY_SUPPORT_ADDRESS).
import { execFileSync } from "node:child_process";
import { MAILBOX_JSON_URL, STEP_MS, poll } from "../e2e-auth/harness.mjs";

export const SUPPORT_ADDRESS = process.env.SUPPORT_ADDRESS ?? "";
const dbUrl = process.env.VANTRY_TEST_DB_URL ?? "";
if (!SUPPORT_ADDRESS || !dbUrl) throw new Error("set SUPPORT_ADDRESS and VANTRY_TEST_DB_URL");

/** One value (or lines) from psql as the superuser; `vars` are passed as psql variables, never spliced. */
export function sql(query, vars = {}) {
  const args = ["-XAtq", "-v", "ON_ERROR_STOP=1", dbUrl];
  for (const [k, v] of Object.entries(vars)) args.push("-v", `${k}=${v}`);
  return execFileSync("psql", args, { input: query, encoding: "utf8" }).trim();
}

/** The mails to `address` in the local mailbox. */
export async function mailsTo(address) {
  const reply = await fetch(MAILBOX_JSON_URL);
  if (!reply.ok) throw new Error(`mailbox answered ${reply.status}`);
  const body = await reply.json();
  const messages = Array.isArray(body) ? body : (body.messages ?? []);
  return messages.filter((m) => [m.to].flat().some((to) => String(to).toLowerCase() === address.toLowerCase()));
}

/** Waits for a mail to `address` that `match` accepts. */
export function waitForMail(address, match) {
  return poll(`a mail to ${address}`, async () => (await mailsTo(address)).find(match));
}

/** Opens a screen of the signed-in app through the remembered screen. */
export async function openScreen(page, id) {
  await page.evaluate((screen) => localStorage.setItem("lastScreen", screen), id);
  await page.reload();
}

export const pageTitles = {
  "/about.html": "About — vantry by coravel co.",
  "/download.html": "Download — vantry by coravel co.",
  "/support.html": "Support — vantry by coravel co.",
  "/privacy.html": "Privacy Policy — vantry by coravel co.",
  "/terms.html": "Terms of Service — vantry by coravel co.",
};

export { STEP_MS };
