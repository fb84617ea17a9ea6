// What the server tests through the client library share: a client of no user yet, addresses, the
// mailbox, TOTP codes computed as an authenticator app does, and tokens made by hand for the attacks.
// The server, its key and its mailbox are the stage's (tests/support/backend.mjs).
import { execFileSync } from "node:child_process";
import { createHmac, randomUUID } from "node:crypto";
import { ANON_KEY, SERVER_URL, client, mailsTo } from "../../support/backend.mjs";
import { totp as totpAt } from "../../support/totp.mjs";
import { sleep } from "../../support/wait.mjs";

// The short names these tests use for the stage's server and its anonymous key.
export const url = SERVER_URL;
export const anonKey = ANON_KEY;
export const jwtSecret = process.env.VANTRY_TEST_JWT_SECRET;
if (!jwtSecret) throw new Error("run through scripts/test.d/30-server.sh");

/** The real client as the front end makes it, before anyone signs in. */
export const makeClient = () => client();

export function uniqueEmail(tag = "user") {
  return `${tag}-${randomUUID().slice(0, 8)}@example.com`;
}

export async function latestMail(email) {
  const mails = await mailsTo(email);
  if (!mails.length) throw new Error(`no mail for ${email}`);
  return mails[0];
}

// Signs in with the 6-digit code from the mail; returns the session.
export async function signInByCode(client, email) {
  const sent = await client.auth.signInWithOtp({ email, options: { emailRedirectTo: url } });
  if (sent.error) throw sent.error;
  const { code } = await latestMail(email);
  const { data, error } = await client.auth.verifyOtp({ email, token: code, type: "email" });
  if (error) throw error;
  return data.session;
}

/** A new user signed in by code on a client of its own, whose change feed carries the session too. */
export async function signedIn(tag) {
  const client = makeClient();
  const session = await signInByCode(client, uniqueEmail(tag));
  client.realtime.setAuth(session.access_token);
  return { client, session, uid: session.user.id };
}

/** Subscribes `client` to every change of the `table` rows that `filter` selects; `ready` settles once
 * the server has confirmed the join. */
export function watchRows(client, name, table, filter) {
  const events = [];
  const channel = client
    .channel(name)
    .on("postgres_changes", { event: "*", schema: "public", table, filter }, (p) => events.push(p));
  const ready = new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === "SUBSCRIBED") resolve();
      else if (status === "CHANNEL_ERROR" || status === "TIMED_OUT") reject(err ?? new Error(status));
    });
  });
  return { events, channel, ready };
}

/** Re-checks `check` every `everyMs` until it holds or `ms` pass; gives its last answer. */
export async function until(check, ms = 5000, everyMs = 20) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await check()) return true;
    await sleep(everyMs);
  }
  return check();
}

// RFC 6238 with SHA-1, 30-second steps, 6 digits, at a time in seconds.
export const totp = (secretBase32, unixSeconds = Date.now() / 1000) =>
  totpAt(secretBase32, { timeMs: unixSeconds * 1000 });

// Waits until the next 30-second step begins when fewer than `margin` seconds remain, so a code
// computed now is still current when the server checks it.
export async function freshStep(margin = 3) {
  const left = 30 - ((Date.now() / 1000) % 30);
  if (left < margin) await new Promise((r) => setTimeout(r, left * 1000 + 100));
}

const b64url = (b) => Buffer.from(b).toString("base64url");
export function signJwt(payload, secret = jwtSecret, header = { alg: "HS256", typ: "JWT" }) {
  const input = `${b64url(JSON.stringify(header))}.${b64url(JSON.stringify(payload))}`;
  return `${input}.${createHmac("sha256", secret).update(input).digest("base64url")}`;
}

export function decodeJwt(token) {
  return JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString());
}

// A raw call to the auth API, for requests the client library would not send.
export async function authFetch(path, { method = "GET", token = anonKey, body, headers = {} } = {}) {
  const res = await fetch(`${url}/auth/v1${path}`, {
    method,
    headers: { apikey: anonKey, authorization: `Bearer ${token}`, "content-type": "application/json", ...headers },
    body,
  });
  const text = await res.text();
  let json = null;
  try {
    json = text ? JSON.parse(text) : null;
  } catch {
    /* checked by the caller */
  }
  return { status: res.status, json, text, headers: res.headers };
}

// Reads the server's database directly (as superuser) to check that an attack changed nothing.
export function sql(query) {
  return execFileSync("psql", [process.env.VANTRY_TEST_DB_URL, "-AtXqc", query], { encoding: "utf8" }).trim();
}

export const mailInterval = 2100; // the stage runs the server with a 2-second mail interval
