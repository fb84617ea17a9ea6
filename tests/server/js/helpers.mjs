// Shared pieces of the end-to-end tests: a client made as the front end makes it, the mailbox,
// TOTP codes computed as an authenticator app does, and tokens made by hand for the attacks.
import { createClient } from "@supabase/supabase-js";
import { createHmac, randomUUID } from "node:crypto";
import WebSocket from "ws";
import { totp as totpAt } from "../../e2e-auth/totp.mjs";

export const url = process.env.VANTRY_TEST_SERVER_URL;
export const anonKey = process.env.VANTRY_TEST_ANON_KEY;
export const jwtSecret = process.env.VANTRY_TEST_JWT_SECRET;
if (!url || !anonKey || !jwtSecret) throw new Error("run through scripts/test.d/30-server.sh");

export function makeClient() {
  return createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
  });
}

export function uniqueEmail(tag = "user") {
  return `${tag}-${randomUUID().slice(0, 8)}@example.com`;
}

export async function mailsFor(email) {
  const res = await fetch(`${url}/mailbox/messages?email=${encodeURIComponent(email)}`);
  if (!res.ok) throw new Error(`mailbox answered ${res.status}`);
  return res.json();
}

export async function latestMail(email) {
  const mails = await mailsFor(email);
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

// RFC 6238 with SHA-1, 30-second steps, 6 digits, at a time in seconds.
export const totp = (secretBase32, unixSeconds = Date.now() / 1000) => totpAt(secretBase32, { timeMs: unixSeconds * 1000 });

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
  try { json = text ? JSON.parse(text) : null; } catch { /* checked by the caller */ }
  return { status: res.status, json, text, headers: res.headers };
}

// Reads the server's database directly (as superuser) to check that an attack changed nothing.
import { execFileSync } from "node:child_process";
export function sql(query) {
  return execFileSync("psql", [process.env.VANTRY_TEST_DB_URL, "-AtXqc", query], { encoding: "utf8" }).trim();
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const mailInterval = 2100; // the stage runs the server with a 2-second mail interval
