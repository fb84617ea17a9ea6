// The invite mail through the SMTP path: a second server, on a database of its own (mail is sent from
// the outbox by whichever server claims it, so it must not share one with the first server), sends
// through a local SMTP server that requires TLS (a certificate made for the test), where the mail is
// parsed: one recipient, the escaped group name, the link from that server's public address; and the
// text as the relay takes it: every line ending CRLF, dots as written, the subject in encoded words.
// Its users sign in by the codes of the mails that server receives.
// Settings as for mail.e2e.test.mjs, plus VANTRY_TEST_SETTINGS_FILE (the first server's settings).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createClient } from "@supabase/supabase-js";
import { SMTPServer } from "smtp-server";
import { simpleParser } from "mailparser";
import WebSocket from "ws";
import { ANON_KEY, SERVER_URL, newAddress } from "../support/backend.mjs";
import { poll, sleep } from "../support/wait.mjs";
import { api, groupWithInvite } from "./api-users.mjs";

const settingsFile = process.env.VANTRY_TEST_SETTINGS_FILE ?? "";
const serverBin = new URL("../../build/server/vantry-server", import.meta.url).pathname;
const PUBLIC_URL = "https://groups.vantry.example";

const work = mkdtempSync(join(tmpdir(), "vantry-smtp-"));
const received = [];
const mailFroms = [];
let smtp,
  server,
  base,
  serverLog = "",
  adminUrl = "",
  database = "";
// How long the SMTP server waits before it accepts a mail's data: a slow relay.
let holdMs = 0;

const psql = (url, command) =>
  execFileSync("psql", ["-XAtq", "-v", "ON_ERROR_STOP=1", url, "-c", command], { encoding: "utf8" });
const withDatabase = (url, name) => url.replace(/([?&]dbname=)[^&]*/, `$1${name}`);
const mailsAt = (address) => received.filter((r) => r.envelope.includes(address));
const clientOf = (token) =>
  createClient(base, ANON_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
    ...(token ? { global: { headers: { Authorization: `Bearer ${token}` } } } : {}),
  });

/** A user of the second server, signed in by the code of the sign-in mail that reached the SMTP server. */
async function smtpUser(label, name) {
  const email = newAddress(label);
  const anon = clientOf();
  const sent = await anon.auth.signInWithOtp({ email, options: { emailRedirectTo: SERVER_URL } });
  assert.equal(sent.error, null, `${JSON.stringify(sent.error)}\n${serverLog}`);
  const got = await poll(`the sign-in mail to ${email}`, async () => mailsAt(email)[0]);
  const code = String(got.mail.text)
    .replace(/https?:\/\/\S+/g, " ")
    .match(/(?<!\d)\d{6}(?!\d)/)?.[0];
  const { data, error } = await anon.auth.verifyOtp({ email, token: code, type: "email" });
  assert.equal(error, null);
  const token = data.session.access_token;
  const rest = clientOf(token);
  const userId = data.session.user.id;
  assert.equal((await rest.from("profiles").update({ name }).eq("id", userId)).error, null);
  return { email, token, rest, userId };
}

const freePort = () =>
  new Promise((resolve) => {
    const s = createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

before(async () => {
  assert.ok(settingsFile, "set VANTRY_TEST_SETTINGS_FILE");
  execFileSync(
    "openssl",
    [
      "req",
      "-x509",
      "-newkey",
      "rsa:2048",
      "-nodes",
      "-days",
      "1",
      "-subj",
      "/CN=127.0.0.1",
      "-addext",
      "subjectAltName=IP:127.0.0.1,DNS:localhost",
      "-keyout",
      join(work, "key.pem"),
      "-out",
      join(work, "cert.pem"),
    ],
    { stdio: "ignore" },
  );
  const key = readFileSync(join(work, "key.pem"));
  const cert = readFileSync(join(work, "cert.pem"));
  smtp = new SMTPServer({
    secure: false,
    key,
    cert,
    authOptional: true,
    disabledCommands: ["AUTH"],
    logger: false,
    // Nothing is taken before STARTTLS.
    onMailFrom(address, session, cb) {
      mailFroms.push(address.address);
      cb(
        session.secure ? null : Object.assign(new Error("Must issue a STARTTLS command first"), { responseCode: 530 }),
      );
    },
    // The message as the relay takes it (dot-stuffing undone), kept beside its parsed form.
    onData(stream, session, cb) {
      const chunks = [];
      stream.on("data", (c) => chunks.push(c));
      stream.on("end", () => {
        const raw = Buffer.concat(chunks);
        simpleParser(raw).then((mail) => {
          const accept = () => {
            received.push({
              envelope: session.envelope.rcptTo.map((r) => r.address),
              secure: session.secure,
              raw,
              mail,
            });
            cb();
          };
          if (holdMs > 0) setTimeout(accept, holdMs);
          else accept();
        }, cb);
      });
    },
  });
  const smtpPort = await freePort();
  await new Promise((resolve) => smtp.listen(smtpPort, "127.0.0.1", resolve));

  const port = await freePort();
  const first = readFileSync(settingsFile, "utf8").split("\n");
  const setting = (key) => first.find((l) => l.startsWith(`${key}=`))?.slice(key.length + 1) ?? "";
  adminUrl = setting("VANTRY_ADMIN_DB_URL");
  database = `vantry_smtp_${process.pid}_${Date.now() % 1000000}`;
  psql(adminUrl, `create database ${database}`);
  const lines = first.filter(
    (l) => l && !/^(VANTRY_PORT|VANTRY_PUBLIC_URL|VANTRY_ADMIN_DB_URL|VANTRY_DB_URL)=/.test(l),
  );
  lines.push(
    `VANTRY_PORT=${port}`,
    `VANTRY_PUBLIC_URL=${PUBLIC_URL}`,
    `VANTRY_ADMIN_DB_URL=${withDatabase(adminUrl, database)}`,
    `VANTRY_DB_URL=${withDatabase(setting("VANTRY_DB_URL"), database)}`,
    `VANTRY_SMTP_URL=smtp://127.0.0.1:${smtpPort}`,
    `VANTRY_SMTP_CA_FILE=${join(work, "cert.pem")}`,
    "VANTRY_MAIL_FROM=Vantry <no-reply@vantry.example>",
    `VANTRY_MAILBOX_FILE=${join(work, "mailbox.jsonl")}`,
  );
  writeFileSync(join(work, "settings.env"), lines.join("\n") + "\n", { mode: 0o600 });
  server = spawn(serverBin, [], { env: { ...process.env, VANTRY_SETTINGS_FILE: join(work, "settings.env") } });
  server.stdout.on("data", (d) => (serverLog += d));
  server.stderr.on("data", (d) => (serverLog += d));
  base = `http://127.0.0.1:${port}`;
  await poll("the SMTP-configured server", async () => {
    try {
      return (await fetch(`${base}/auth/v1/health`)).ok;
    } catch {
      return false;
    }
  });
});

after(async () => {
  if (server && server.exitCode === null) {
    const exited = new Promise((resolve) => server.once("exit", resolve));
    server.kill("SIGTERM");
    await exited;
  }
  await new Promise((resolve) => smtp?.close(resolve) ?? resolve());
  if (database) psql(adminUrl, `drop database if exists ${database} with (force)`);
  rmSync(work, { recursive: true, force: true });
});

test("the invite mail goes out over TLS to exactly its one recipient, with the escaped name and the link", async () => {
  const owner = await smtpUser("smtp-owner", "Ada");
  const name = `Fish & <i>Chips</i> ${Date.now()}`;
  const { inviteId } = await groupWithInvite(owner, name);
  const guest = newAddress("smtp-guest");
  const sent = await api("/send-group-invite-email", { inviteId, email: guest }, owner.token, base);
  assert.equal(sent.status, 200, `${sent.text}\n${serverLog}`);
  assert.deepEqual(sent.json, { ok: true });

  const got = await poll("the mail at the SMTP server", async () => mailsAt(guest)[0]);
  assert.deepEqual(got.envelope, [guest]);
  assert.equal(got.secure, true);
  const { mail } = got;
  assert.deepEqual(
    mail.to.value.map((v) => v.address),
    [guest],
  );
  assert.equal(mail.cc, undefined);
  assert.equal(mail.bcc, undefined);
  assert.equal(mail.from.value[0].address, "no-reply@vantry.example");
  assert.ok(mail.subject.includes(name), mail.subject);
  const link = `${PUBLIC_URL}/?join=${inviteId}`;
  assert.ok(mail.text.includes(link), mail.text);
  assert.ok(mail.html.includes("Fish &amp; &lt;i&gt;Chips&lt;/i&gt;"), mail.html);
  assert.ok(!mail.html.includes("<i>Chips"), mail.html);
  assert.ok(mail.html.includes(`href="${link}"`), mail.html);

  // A refused request sends nothing on this path either: a good one made after it arrives alone.
  const before = received.length;
  const refused = await api(
    "/send-group-invite-email",
    { inviteId, email: `${guest}, x@example.com` },
    owner.token,
    base,
  );
  assert.equal(refused.status, 400);
  const marker = newAddress("smtp-after");
  assert.equal((await api("/send-group-invite-email", { inviteId, email: marker }, owner.token, base)).status, 200);
  await poll("the mail sent after the refused one", async () => mailsAt(marker)[0]);
  await sleep(500);
  assert.deepEqual(
    received.slice(before).map((r) => r.envelope),
    [[marker]],
  );
});

test("a slow mail server holds up no request: the invite is answered before the mail is handed on, and it arrives", async () => {
  const owner = await smtpUser("smtp-slow-owner", "Sol");
  const { inviteId } = await groupWithInvite(owner, "Slow relay");
  const guest = newAddress("smtp-slow-guest");
  holdMs = 3000;
  try {
    const sent = await api("/send-group-invite-email", { inviteId, email: guest }, owner.token, base);
    assert.equal(sent.status, 200, sent.text);
    assert.deepEqual(mailsAt(guest), [], "the answer waited for the mail server");
    const got = await poll("the invite mail held by the slow mail server", async () => mailsAt(guest)[0]);
    assert.deepEqual(got.envelope, [guest]);
    assert.ok(got.mail.text.includes(`${PUBLIC_URL}/?join=${inviteId}`), got.mail.text);
  } finally {
    holdMs = 0;
  }
});

test("the mail's text reaches the relay as written: CRLF line endings only, one dot stays one, an encoded subject", async () => {
  const owner = await smtpUser("smtp-lines", "Zoë");
  // A lone CR before ".\r\n" ends the data at some relays, which would then run the next line.
  const stamp = Date.now();
  const name = `Café ✓ ${stamp}\n.hidden\rx\r.\r\nMAIL FROM:<x@evil>`;
  const { inviteId } = await groupWithInvite(owner, name);
  const guest = newAddress("smtp-lines-guest");
  const sent = await api("/send-group-invite-email", { inviteId, email: guest }, owner.token, base);
  assert.equal(sent.status, 200, `${sent.text}\n${serverLog}`);

  const got = await poll("the mail at the SMTP server", async () => received.find((r) => r.envelope.includes(guest)));
  const raw = got.raw.toString("utf8");
  const headers = raw.slice(0, raw.indexOf("\r\n\r\n"));
  assert.match(headers, /^[\x20-\x7e\r\n\t]*$/, "8-bit header");
  assert.equal(/\r(?!\n)|(?<!\r)\n/.test(raw), false, `a lone CR or LF:\n${JSON.stringify(raw)}`);
  assert.ok(raw.includes(`${stamp}\r\n.hidden\r\nx\r\n.\r\nMAIL FROM:<x@evil>`), JSON.stringify(raw));
  assert.ok(!raw.includes("..hidden"), JSON.stringify(raw));
  const oneLine = (s) => s.replace(/[\x00-\x1f\x7f]/g, " ");
  assert.equal(got.mail.subject, `Zoë invited you to join ${oneLine(name)} on Vantry`);
  assert.ok(got.mail.text.includes(`Café ✓ ${stamp}\n.hidden\nx\n.\nMAIL FROM:<x@evil>`), got.mail.text);
  // One transaction per mail: nothing was read as a command of its own.
  assert.equal(mailFroms.length, received.length);
});
