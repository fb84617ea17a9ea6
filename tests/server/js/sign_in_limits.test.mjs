// Limits on signing in, each on a server of the test's own with low limits, through the real client:
// a flood of mail requests or code checks from one client, the server's mails per hour, and the host
// names the server answers (a page whose name resolves to 127.0.0.1 must get nothing).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:http";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { startOwnServer } from "../../support/backend.mjs";
import { anonKey, uniqueEmail } from "./helpers.mjs";

// A client as the front end makes it, whose requests a trusted proxy says came from `address`.
const clientFrom = (url, address) =>
  createClient(url, anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket },
    global: { headers: { "x-forwarded-for": address } },
  });
const mailsAt = async (url, email) =>
  (await fetch(`${url}/mailbox/messages?email=${encodeURIComponent(email)}`)).json();

describe("per client", () => {
  let own;
  before(async () => {
    own = await startOwnServer({
      VANTRY_TRUSTED_PROXIES: "127.0.0.1",
      VANTRY_OTP_PER_CLIENT: "4",
      VANTRY_VERIFY_PER_CLIENT: "6",
    });
  });
  after(() => own?.stop());

  test("a flood of sign-in mail requests from one client is refused with 429 after the limit; others go on", async () => {
    const flooder = clientFrom(own.url, "203.0.113.10");
    const addresses = Array.from({ length: 7 }, () => uniqueEmail("flood"));
    const errors = [];
    for (const email of addresses)
      errors.push((await flooder.auth.signInWithOtp({ email, options: { emailRedirectTo: own.url } })).error);
    assert.deepEqual(errors.slice(0, 4), [null, null, null, null]);
    for (const e of errors.slice(4)) {
      assert.equal(e?.name, "AuthApiError");
      assert.equal(e.status, 429);
      assert.equal(e.code, "over_request_rate_limit");
      assert.match(e.message, /try again in \d+ seconds/i);
    }
    // The refused requests made no account and sent no mail.
    const list = addresses.map((a) => `'${a}'`).join(",");
    assert.equal(own.sql(`select count(*) from auth.users where email in (${list})`), "4");
    assert.deepEqual(await Promise.all(addresses.slice(4).map((a) => mailsAt(own.url, a))), [[], [], []]);
    // Another client, and the proxy's own address, are counted apart.
    const other = await clientFrom(own.url, "203.0.113.11").auth.signInWithOtp({
      email: uniqueEmail("other"),
      options: { emailRedirectTo: own.url },
    });
    assert.equal(other.error, null);
  });

  test("a flood of code checks from one client is refused with 429 after the limit, right code or not", async () => {
    const email = uniqueEmail("checks");
    const guesser = clientFrom(own.url, "203.0.113.20");
    assert.equal(
      (await clientFrom(own.url, "203.0.113.21").auth.signInWithOtp({ email, options: { emailRedirectTo: own.url } }))
        .error,
      null,
    );
    const [{ code }] = await mailsAt(own.url, email);
    const codes = []; // wrong codes for other addresses, so this address's code stays usable
    for (let i = 0; i < 6; i++)
      codes.push(
        (await guesser.auth.verifyOtp({ email: uniqueEmail("nobody"), token: "000000", type: "email" })).error?.code,
      );
    assert.deepEqual(codes, Array(6).fill("otp_expired"));
    const refused = await guesser.auth.verifyOtp({ email, token: code, type: "email" });
    assert.equal(refused.error?.name, "AuthApiError");
    assert.equal(refused.error.status, 429);
    assert.equal(refused.error.code, "over_request_rate_limit");
    assert.equal(refused.data.session, null);
    // The owner, from elsewhere, still signs in with the same code.
    const owner = await clientFrom(own.url, "203.0.113.22").auth.verifyOtp({ email, token: code, type: "email" });
    assert.equal(owner.error, null);
    assert.equal(owner.data.user.email, email);
  });
});

describe("for the whole server, and the hosts it answers", () => {
  let own;
  before(async () => {
    own = await startOwnServer((port) => ({
      VANTRY_TRUSTED_PROXIES: "127.0.0.1",
      VANTRY_SIGN_IN_MAILS_PER_HOUR: "3",
      VANTRY_MAIL_INTERVAL: "60",
      VANTRY_PUBLIC_URL: `http://plan.example:${port}`,
      VANTRY_ALLOWED_HOSTS: "proxy.internal",
      VANTRY_ALLOWED_REDIRECTS: `http://plan.example:${port},http://127.0.0.1:${port}`,
    }));
  });
  after(() => own?.stop());

  test("sign-in mails are capped per hour for the whole server; a mail refused for its address costs none of it", async () => {
    const send = (n, email) =>
      clientFrom(own.url, `198.51.100.${n}`).auth.signInWithOtp({ email, options: { emailRedirectTo: own.url } });
    const first = uniqueEmail("cap");
    assert.equal((await send(1, first)).error, null);
    const again = await send(2, first); // the same address within its interval
    assert.equal(again.error?.status, 429);
    assert.equal(again.error?.code, "over_email_send_rate_limit");
    const more = [uniqueEmail("cap"), uniqueEmail("cap")];
    assert.equal((await send(3, more[0])).error, null);
    assert.equal((await send(4, more[1])).error, null);
    const late = uniqueEmail("cap");
    const capped = await send(5, late);
    assert.equal(capped.error?.name, "AuthApiError");
    assert.equal(capped.error.status, 429);
    assert.equal(capped.error.code, "over_email_send_rate_limit");
    assert.deepEqual(await mailsAt(own.url, late), []);
    assert.equal((await mailsAt(own.url, first)).length, 1);
  });

  // A raw request naming `host`, as a page on that name that resolves here would send it.
  const raw = (host, path, { method = "GET", body, headers = {} } = {}) =>
    new Promise((resolve, reject) => {
      const req = request(
        {
          host: "127.0.0.1",
          port: own.port,
          path,
          method,
          setHost: false,
          headers: {
            host,
            apikey: anonKey,
            authorization: `Bearer ${anonKey}`,
            "content-type": "application/json",
            ...headers,
          },
        },
        (res) => {
          let text = "";
          res.on("data", (d) => (text += d));
          res.on("end", () =>
            resolve({
              status: res.statusCode,
              text,
              json: (() => {
                try {
                  return JSON.parse(text);
                } catch {
                  return null;
                }
              })(),
            }),
          );
        },
      );
      req.on("error", reject);
      req.end(body);
    });

  test("a foreign Host gets a JSON refusal from the mailbox, sign-in, REST, storage and the change feed", async () => {
    const foreign = `attacker.example:${own.port}`;
    const ws = {
      connection: "Upgrade",
      upgrade: "websocket",
      "sec-websocket-version": "13",
      "sec-websocket-key": "dGhlIHNhbXBsZSBub25jZQ==",
    };
    for (const [path, options] of [
      ["/mailbox/messages", {}],
      ["/auth/v1/health", {}],
      ["/auth/v1/verify?token=x&type=magiclink", {}],
      [
        "/auth/v1/verify",
        { method: "POST", body: JSON.stringify({ email: "a@example.com", token: "123456", type: "email" }) },
      ],
      ["/auth/v1/otp", { method: "POST", body: JSON.stringify({ email: uniqueEmail("foreign") }) }],
      ["/rest/v1/tasks?select=*", {}],
      ["/storage/v1/object/public/avatars/x.png", {}],
      ["/api/generate", { method: "POST", body: "{}" }],
      [`/realtime/v1/websocket?apikey=${anonKey}&vsn=2.0.0`, { headers: ws }],
    ]) {
      const r = await raw(foreign, path, options);
      assert.equal(r.status, 421, `${path}: ${r.text}`);
      assert.ok(r.json && typeof r.json === "object", `${path}: ${r.text}`);
      if (path.startsWith("/auth") || path.startsWith("/rest") || path.startsWith("/mailbox"))
        assert.equal(r.json.code, "host_not_allowed", path);
    }
    assert.equal(own.sql("select count(*) from auth.users where email like 'foreign-%'"), "0");
  });

  test("loopback names, the public host and the named hosts are answered; the mailbox only on a loopback name", async () => {
    for (const host of [
      `127.0.0.1:${own.port}`,
      `localhost:${own.port}`,
      `[::1]:${own.port}`,
      "localhost",
      `plan.example:${own.port}`,
      `PLAN.example:${own.port}`,
      "proxy.internal:8080",
    ]) {
      assert.equal((await raw(host, "/auth/v1/health")).status, 200, host);
    }
    for (const host of [
      `plan.example:${own.port + 1}`,
      "plan.example.attacker.example",
      `attacker.example:${own.port}`,
    ])
      assert.equal((await raw(host, "/auth/v1/health")).status, 421, host);
    assert.equal((await raw(`localhost:${own.port}`, "/mailbox/messages")).status, 200);
    for (const host of [`plan.example:${own.port}`, "proxy.internal"])
      assert.equal((await raw(host, "/mailbox/messages")).status, 404, host);
  });
});
