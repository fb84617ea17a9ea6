// The invite mail through the SMTP path: a second server on the same database sends through a local
// SMTP server that requires TLS (a certificate made for the test), where the mail is parsed: one
// recipient, the escaped group name, the link from that server's public address; and the text as the
// relay takes it: every line ending CRLF, dots as written, the subject in encoded words.
// Settings as for mail.e2e.test.mjs, plus VANTRY_TEST_SETTINGS_FILE (the first server's settings).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { SMTPServer } from "smtp-server";
import { simpleParser } from "mailparser";
import { api, groupWithInvite, newAddress, newUser, poll } from "./harness.mjs";

const settingsFile = process.env.VANTRY_TEST_SETTINGS_FILE ?? "";
const serverBin = new URL("../../build/server/vantry-server", import.meta.url).pathname;
const PUBLIC_URL = "https://groups.vantry.example";

const work = mkdtempSync(join(tmpdir(), "vantry-smtp-"));
const received = [];
const mailFroms = [];
let smtp, server, base, serverLog = "";

const freePort = () =>
  new Promise((resolve) => {
    const s = createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

before(async () => {
  assert.ok(settingsFile, "set VANTRY_TEST_SETTINGS_FILE");
  execFileSync("openssl", [
    "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
    "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
    "-keyout", join(work, "key.pem"), "-out", join(work, "cert.pem"),
  ], { stdio: "ignore" });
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
      cb(session.secure ? null : Object.assign(new Error("Must issue a STARTTLS command first"), { responseCode: 530 }));
    },
    // The message as the relay takes it (dot-stuffing undone), kept beside its parsed form.
    onData(stream, session, cb) {
      const chunks = [];
      stream.on("data", (c) => chunks.push(c));
      stream.on("end", () => {
        const raw = Buffer.concat(chunks);
        simpleParser(raw).then(
          (mail) => {
            received.push({ envelope: session.envelope.rcptTo.map((r) => r.address), secure: session.secure, raw, mail });
            cb();
          },
          cb,
        );
      });
    },
  });
  const smtpPort = await freePort();
  await new Promise((resolve) => smtp.listen(smtpPort, "127.0.0.1", resolve));

  const port = await freePort();
  const lines = readFileSync(settingsFile, "utf8")
    .split("\n")
    .filter((l) => l && !/^(VANTRY_PORT|VANTRY_PUBLIC_URL|VANTRY_ADMIN_DB_URL)=/.test(l));
  lines.push(
    `VANTRY_PORT=${port}`,
    `VANTRY_PUBLIC_URL=${PUBLIC_URL}`,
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
  server?.kill("SIGTERM");
  await new Promise((resolve) => smtp?.close(resolve) ?? resolve());
  rmSync(work, { recursive: true, force: true });
});

test("the invite mail goes out over TLS to exactly its one recipient, with the escaped name and the link", async () => {
  const owner = await newUser("smtp-owner", "Ada");
  const name = `Fish & <i>Chips</i> ${Date.now()}`;
  const { inviteId } = await groupWithInvite(owner, name);
  const guest = newAddress("smtp-guest");
  const sent = await api("/send-group-invite-email", { inviteId, email: guest }, owner.token, base);
  assert.equal(sent.status, 200, `${sent.text}\n${serverLog}`);
  assert.deepEqual(sent.json, { ok: true });

  const got = await poll("the mail at the SMTP server", async () => received.find((r) => r.envelope.includes(guest)));
  assert.deepEqual(got.envelope, [guest]);
  assert.equal(got.secure, true);
  const { mail } = got;
  assert.deepEqual(mail.to.value.map((v) => v.address), [guest]);
  assert.equal(mail.cc, undefined);
  assert.equal(mail.bcc, undefined);
  assert.equal(mail.from.value[0].address, "no-reply@vantry.example");
  assert.ok(mail.subject.includes(name), mail.subject);
  const link = `${PUBLIC_URL}/?join=${inviteId}`;
  assert.ok(mail.text.includes(link), mail.text);
  assert.ok(mail.html.includes("Fish &amp; &lt;i&gt;Chips&lt;/i&gt;"), mail.html);
  assert.ok(!mail.html.includes("<i>Chips"), mail.html);
  assert.ok(mail.html.includes(`href="${link}"`), mail.html);

  // A refused request sends nothing on this path either.
  const refused = await api("/send-group-invite-email", { inviteId, email: `${guest}, x@example.com` }, owner.token, base);
  assert.equal(refused.status, 400);
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(received.length, 1);
});

test("the mail's text reaches the relay as written: CRLF line endings only, one dot stays one, an encoded subject", async () => {
  const owner = await newUser("smtp-lines", "Zoë");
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
