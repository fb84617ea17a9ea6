// The stage's vantry-server as the tests reach it (scripts/lib/test-backend.sh starts it and exports
// its settings): its address and anonymous key, the real client library, its loopback mailbox, its
// database as the superuser and the files it stored; a server of a test's own, and the stage's one
// stopped and started again.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { existsSync, mkdtempSync, openSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { STEP_MS, poll } from "./wait.mjs";

// ---- settings --------------------------------------------------------------------------------
/** Base address of the running server; it serves the built front end at "/". */
export const SERVER_URL = (process.env.SERVER_URL ?? "").replace(/\/+$/, "");
/** Address of the server's loopback mailbox: JSON list of {to, subject, text} (text holds the link and code). */
export const MAILBOX_JSON_URL = process.env.MAILBOX_JSON_URL ?? "";
export const ANON_KEY = process.env.VANTRY_TEST_ANON_KEY ?? "";
if (!SERVER_URL || !MAILBOX_JSON_URL || !ANON_KEY) {
  throw new Error(
    "set SERVER_URL, MAILBOX_JSON_URL and VANTRY_TEST_ANON_KEY to the running server, its mailbox and its anonymous key",
  );
}

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (see scripts/lib/test-backend.sh)`);
  return value;
};

// ---- the client library ----------------------------------------------------------------------
/** The real client with `token` as its bearer (the anonymous key without one). */
export const client = (token) =>
  createClient(SERVER_URL, ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    // Node 20 has no WebSocket of its own; the realtime part is built with the client.
    realtime: { transport: WebSocket },
    ...(token ? { global: { headers: { Authorization: `Bearer ${token}` } } } : {}),
  });

/** The rows of `table` that the client `rest` may read, in the order they were made. */
export async function rowsOf(rest, table, order = "created_at") {
  const { data, error } = await rest.from(table).select("*").order(order).order("id");
  if (error) throw new Error(`${table} read failed: ${error.message}`);
  return data;
}

/** `asker` and `answerer` ({ rest, userId }) become friends through the procedures the friends screen calls. */
export async function befriend(asker, answerer) {
  assert.equal((await asker.rest.rpc("send_friend_request", { p_target: answerer.userId })).error, null);
  const incoming = await answerer.rest.rpc("incoming_friend_requests");
  assert.equal(incoming.error, null, incoming.error?.message);
  assert.equal(
    (await answerer.rest.rpc("respond_friend_request", { p_request_id: incoming.data[0].id, p_accept: true })).error,
    null,
  );
}

// ---- mailbox ---------------------------------------------------------------------------------
export function newAddress(label) {
  return `e2e-${label}-${Date.now()}-${randomUUID().slice(0, 8)}@example.com`;
}

/** Mail of the local mailbox to `address`, newest first. */
export async function mailsTo(address) {
  const reply = await fetch(`${MAILBOX_JSON_URL}?email=${encodeURIComponent(address)}`);
  assert.equal(reply.status, 200, "the mailbox answers");
  const body = await reply.json();
  const messages = Array.isArray(body) ? body : (body.messages ?? []);
  return messages.filter((m) => [m.to].flat().some((to) => String(to).toLowerCase() === address.toLowerCase()));
}

/** Waits for a mail to `address` that `match` accepts. */
export function waitForMail(address, match) {
  return poll(`a mail to ${address}`, async () => (await mailsTo(address)).find(match));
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

// ---- the database and the stored files -------------------------------------------------------
/** One value (or lines) from psql as the superuser; `vars` are passed as psql variables, never spliced. */
export function sql(query, vars = {}) {
  const args = ["-XAtq", "-v", "ON_ERROR_STOP=1", env("VANTRY_TEST_DB_URL")];
  for (const [k, v] of Object.entries(vars)) args.push("-v", `${k}=${v}`);
  return execFileSync("psql", args, { input: query, encoding: "utf8" }).trim();
}

// Counting the files a server stored, for tests that check a refused upload left nothing behind.
/** Files below dir, at any depth; 0 while it does not exist. */
export function filesUnder(dir) {
  let n = 0;
  try {
    for (const e of readdirSync(dir)) {
      const p = join(dir, e);
      n += statSync(p).isDirectory() ? filesUnder(p) : 1;
    }
  } catch {
    /* not made yet */
  }
  return n;
}

// ---- a server of a test's own ----------------------------------------------------------------
// The stage's settings on a fresh database and another port, plus the test's own settings, for
// limits a test must reach without the stage's other tests meeting them. The caller stops it
// (stop()), which also drops the database.
const psql = (url, command) =>
  execFileSync("psql", ["-XAtq", "-v", "ON_ERROR_STOP=1", url, "-c", command], { encoding: "utf8" });
const withDatabase = (url, name) => url.replace(/([?&]dbname=)[^&]*/, `$1${name}`);

export const freePort = () =>
  new Promise((resolve) => {
    const s = createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

/**
 * settings: further KEY=value settings, or a function of the port giving them. Resolves to
 * { url, port, dbUrl, sql(query), log(), stop() }.
 */
export async function startOwnServer(settings = {}, timeoutMs = 30_000) {
  const port = await freePort();
  const extra = typeof settings === "function" ? settings(port) : settings;
  const stage = readFileSync(env("VANTRY_TEST_SETTINGS_FILE"), "utf8").split("\n");
  const setting = (key) => stage.find((l) => l.startsWith(`${key}=`))?.slice(key.length + 1) ?? "";
  const adminUrl = setting("VANTRY_ADMIN_DB_URL");
  const database = `vantry_own_${process.pid}_${port}`;
  psql(adminUrl, `create database ${database}`);
  const work = mkdtempSync(join(tmpdir(), "vantry-own-"));
  const fixed = {
    VANTRY_PORT: String(port),
    VANTRY_PUBLIC_URL: `http://127.0.0.1:${port}`,
    VANTRY_ADMIN_DB_URL: withDatabase(adminUrl, database),
    VANTRY_DB_URL: withDatabase(setting("VANTRY_DB_URL"), database),
    VANTRY_STORAGE_DIR: join(work, "storage"),
    VANTRY_MAILBOX_FILE: join(work, "mailbox.jsonl"),
    VANTRY_ALLOWED_ORIGINS: `http://127.0.0.1:${port},vantry://app`,
    VANTRY_ALLOWED_REDIRECTS: `http://127.0.0.1:${port},vantry://app`,
    ...extra,
  };
  const lines = stage.filter((l) => l && !Object.keys(fixed).some((k) => l.startsWith(`${k}=`)));
  for (const [k, v] of Object.entries(fixed)) lines.push(`${k}=${v}`);
  writeFileSync(join(work, "settings.env"), lines.join("\n") + "\n", { mode: 0o600 });
  let log = "";
  const server = spawn(env("VANTRY_TEST_SERVER_BIN"), [], {
    env: { ...process.env, VANTRY_SETTINGS_FILE: join(work, "settings.env") },
  });
  server.stdout.on("data", (d) => (log += d));
  server.stderr.on("data", (d) => (log += d));
  const dbUrl = withDatabase(adminUrl, database);
  const own = {
    url: `http://127.0.0.1:${port}`,
    port,
    dbUrl,
    sql: (query) => psql(dbUrl, query).trim(),
    log: () => log,
    async stop() {
      if (server.exitCode === null) {
        const exited = new Promise((resolve) => server.once("exit", resolve));
        server.kill("SIGTERM");
        await exited;
      }
      psql(adminUrl, `drop database if exists ${database} with (force)`);
      rmSync(work, { recursive: true, force: true });
    },
  };
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (
      await fetch(`${own.url}/auth/v1/health`).then(
        (r) => r.ok,
        () => false,
      )
    )
      return own;
    if (server.exitCode !== null || Date.now() > end) {
      await own.stop();
      throw new Error(`the test's own vantry-server did not answer:\n${log}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/**
 * A second server on the stage's database and settings, on a port of its own, with `settings` (KEY:
 * value) in its environment over them (VANTRY_ADMIN_DB_URL: "" when it must not migrate). Its output
 * goes to the stage's server log. Resolves to { url, port, proc, stop() }.
 */
export async function startSecondServer(settings = {}, timeoutMs = 15_000) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const log = openSync(env("VANTRY_TEST_SERVER_LOG"), "a");
  const proc = spawn(env("VANTRY_TEST_SERVER_BIN"), [], {
    env: {
      ...process.env,
      VANTRY_SETTINGS_FILE: env("VANTRY_TEST_SETTINGS_FILE"),
      VANTRY_PORT: String(port),
      VANTRY_PUBLIC_URL: url,
      ...settings,
    },
    stdio: ["ignore", log, log],
  });
  const second = { url, port, proc, stop: () => proc.kill("SIGTERM") };
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (
      await fetch(`${url}/auth/v1/health`).then(
        (r) => r.ok,
        () => false,
      )
    )
      return second;
    if (proc.exitCode !== null || Date.now() > end) {
      second.stop();
      throw new Error("the second vantry-server did not answer (see the stage's server log)");
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// ---- the stage's server stopped and started again --------------------------------------------
// On the same port, database and settings, for tests of what happens while it is away. The stage's
// clean-up stops the new process too.
// A test file run after another that restarted the server finds the new process in the pid file.
const restartedPid = () => {
  const file = process.env.VANTRY_TEST_RESTARTED_PID_FILE;
  return file && existsSync(file) ? Number(readFileSync(file, "utf8")) || 0 : 0;
};
let running = restartedPid() || Number(process.env.VANTRY_TEST_SERVER_PID);

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** Stops the server and waits until its process is gone. */
export async function stopServer(timeoutMs = 15_000) {
  process.kill(running, "SIGTERM");
  const end = Date.now() + timeoutMs;
  while (alive(running)) {
    if (Date.now() > end) throw new Error("vantry-server did not stop");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** Starts it again and waits until it answers at `serverUrl`; `settings` (KEY: value) change its own. */
export async function startServer(serverUrl, { timeoutMs = 15_000, settings = {} } = {}) {
  const log = openSync(env("VANTRY_TEST_SERVER_LOG"), "a");
  const server = spawn(env("VANTRY_TEST_SERVER_BIN"), [], {
    env: { ...process.env, ...settings, VANTRY_SETTINGS_FILE: env("VANTRY_TEST_SETTINGS_FILE") },
    stdio: ["ignore", log, log],
  });
  server.unref(); // the stage's clean-up stops it
  running = server.pid;
  writeFileSync(env("VANTRY_TEST_RESTARTED_PID_FILE"), String(server.pid));
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (
      await fetch(`${serverUrl}/auth/v1/health`).then(
        (r) => r.ok,
        () => false,
      )
    )
      return;
    if (Date.now() > end) throw new Error("vantry-server did not answer after its restart");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
