// Requests that must fail with a JSON error and change nothing.
import { test } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import { mailsTo } from "../../support/backend.mjs";
import { sleep } from "../../support/wait.mjs";
import { anonKey, authFetch, decodeJwt, makeClient, signInByCode, signJwt, sql, uniqueEmail, url } from "./helpers.mjs";

const now = () => Math.floor(Date.now() / 1000);

function assertJsonError(r, status, code) {
  assert.equal(r.status, status, r.text);
  assert.ok(r.json && typeof r.json === "object", `JSON body expected, got ${r.text}`);
  if (code) assert.equal(r.json.code, code);
}

test("expired, forged, re-roled and anonymous tokens are refused as users and change nothing", async () => {
  const client = makeClient();
  const session = await signInByCode(client, uniqueEmail("victim"));
  const real = decodeJwt(session.access_token);
  const factorsBefore = sql(`select count(*) from auth.mfa_factors where user_id = '${real.sub}'`);

  const tokens = {
    expired: signJwt({ ...real, exp: now() - 10, iat: now() - 700 }),
    forged: signJwt({ ...real, exp: now() + 600 }, "not-the-server-secret-at-all-0123456789"),
    "alg none": `${Buffer.from('{"alg":"none","typ":"JWT"}').toString("base64url")}.${session.access_token.split(".")[1]}.`,
    "aal raised by hand": session.access_token
      .split(".")
      .slice(0, 1)
      .concat(
        Buffer.from(JSON.stringify({ ...real, aal: "aal2" })).toString("base64url"),
        session.access_token.split(".")[2],
      )
      .join("."),
    anonymous: anonKey,
    garbage: "not.a.jwt",
  };
  for (const [name, token] of Object.entries(tokens)) {
    const user = await authFetch("/user", { token });
    assertJsonError(user, 403, "bad_jwt");
    const enrol = await authFetch("/factors", { method: "POST", token, body: '{"factor_type":"totp"}' });
    assert.equal(enrol.status, 403, name);
    const out = await authFetch("/logout?scope=global", { method: "POST", token });
    assert.equal(out.status, 403, name);
    const rest = await fetch(`${url}/rest/v1/tasks?select=*`, {
      headers: { apikey: anonKey, authorization: `Bearer ${token}` },
    });
    if (name !== "anonymous") {
      assert.equal(rest.status, 401, name);
      assert.equal((await rest.json()).code, "PGRST301");
    }
  }
  // Roles other than anon and authenticated never get through, even when signed with the secret.
  for (const role of ["service_role", "postgres", "authenticator"]) {
    const t = signJwt({ ...real, role, exp: now() + 600 });
    const rest = await fetch(`${url}/rest/v1/tasks`, { headers: { apikey: anonKey, authorization: `Bearer ${t}` } });
    assert.equal(rest.status, 401, role);
  }
  assert.equal(sql(`select count(*) from auth.mfa_factors where user_id = '${real.sub}'`), factorsBefore);
  assert.equal((await client.auth.getUser()).error, null, "the real session survived every attempt");
});

test("a token of an ended session is refused by the REST entry too", async () => {
  const client = makeClient();
  const s = await signInByCode(client, uniqueEmail("ended"));
  await client.auth.signOut({ scope: "local" });
  const rest = await fetch(`${url}/rest/v1/tasks`, {
    headers: { apikey: anonKey, authorization: `Bearer ${s.access_token}` },
  });
  assert.equal(rest.status, 401);
  assert.equal((await rest.json()).code, "session_not_found");
});

test("a sign-in link may only return to an allowed address", async () => {
  const cases = [
    ["http://evil.test/", false],
    ["http://allowed.test:5173.evil.test/", false],
    ["http://allowed.test:5173@evil.test/", false],
    ["http://allowed.test:51730/", false],
    ["javascript:alert(1)", false],
    ["https://allowed.test:5173/", false],
    ["http://allowed.test:5173", true],
    ["http://allowed.test:5173/welcome?x=1", true],
    ["vantry://app", true],
  ];
  for (const [redirect, allowed] of cases) {
    const email = uniqueEmail("redirect");
    const r = await makeClient().auth.signInWithOtp({ email, options: { emailRedirectTo: redirect } });
    assert.equal(r.error === null, allowed, `${redirect}: ${r.error?.message}`);
    assert.equal((await mailsTo(email)).length, allowed ? 1 : 0, redirect);
    if (!allowed) {
      assert.equal(r.error.code, "validation_failed");
      assert.equal(sql(`select count(*) from auth.users where email = '${email}'`), "0", "no user is made");
    }
  }
});

test("malformed JSON and wrong shapes get 400 JSON errors on every endpoint that reads a body", async () => {
  const client = makeClient();
  const s = await signInByCode(client, uniqueEmail("malformed"));
  const endpoints = [
    ["/otp", anonKey],
    ["/verify", anonKey],
    ["/token?grant_type=refresh_token", anonKey],
    ["/factors", s.access_token],
  ];
  for (const [path, token] of endpoints)
    for (const body of ['{"email":', "[1,2]", '"text"', "\u0000\u00ff{"]) {
      const r = await authFetch(path, { method: "POST", token, body });
      assertJsonError(r, 400);
    }
  const badEmail = await authFetch("/otp", { method: "POST", body: '{"email":"no-at-sign"}' });
  assertJsonError(badEmail, 400, "validation_failed");
  const badScope = await authFetch("/logout?scope=everyone", { method: "POST", token: s.access_token });
  assertJsonError(badScope, 400, "validation_failed");
  const grant = await authFetch("/token?grant_type=password", { method: "POST", body: "{}" });
  assertJsonError(grant, 400, "unsupported_grant_type");
  const badFactor = await authFetch("/factors/not-a-uuid/challenge", {
    method: "POST",
    token: s.access_token,
    body: "{}",
  });
  assert.equal(badFactor.status, 404);
  assert.equal((await client.auth.getUser()).error, null);
});

test("an oversized body is refused with 413 JSON, and the server keeps serving", async () => {
  const big = JSON.stringify({ email: "a@example.com", data: { pad: "x".repeat(70 * 1024) } });
  const r = await authFetch("/otp", { method: "POST", body: big }).catch((e) => ({ status: 0, text: String(e) }));
  assertJsonError(r, 413, "payload_too_large");
  assert.equal(sql("select count(*) from auth.users where email = 'a@example.com'"), "0");
  const health = await authFetch("/health");
  assert.equal(health.status, 200);
});

function rawRequest(text) {
  return new Promise((resolve, reject) => {
    const { port } = new URL(url);
    const sock = net.connect(Number(port), "127.0.0.1", () => sock.end(text));
    let out = "";
    sock.on("data", (d) => (out += d));
    sock.on("end", () => resolve(out));
    sock.on("error", reject);
  });
}

test("broken HTTP gets a JSON error and never a 500 or a hang-up without a reply", async () => {
  const cases = [
    ["GET /auth/v1/%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400],
    ["GARBAGE\r\n\r\n", 400],
    ["GET / HTTP/1.1\r\nHost: x\r\nContent-Length: nope\r\n\r\n", 400],
    [`GET / HTTP/1.1\r\nHost: x\r\nX-Big: ${"y".repeat(20000)}\r\n\r\n`, 431],
    ["GET /../../../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200],
  ];
  for (const [req, status] of cases) {
    const out = await rawRequest(req);
    const [head, body] = [out.slice(0, out.indexOf("\r\n\r\n")), out.slice(out.indexOf("\r\n\r\n") + 4)];
    assert.match(head, new RegExp(`^HTTP/1\\.1 ${status} `), req.slice(0, 40));
    assert.ok(!body.includes("root:"), "nothing outside the static folder");
    if (status !== 200) assert.ok(JSON.parse(body).code);
  }
});

test("JSON nested past the limit is refused with a JSON error on REST, auth and the change feed", async () => {
  const client = makeClient();
  const session = await signInByCode(client, uniqueEmail("nested"));
  const uid = session.user.id;
  let deep = {};
  for (let i = 0; i < 1000; i++) deep = { d: deep };
  const id = crypto.randomUUID();
  const { error, status } = await client.from("tasks").insert({ id, name: "nested", meta: deep });
  assert.equal(status, 400);
  assert.equal(error?.code, "PGRST102");
  assert.match(error.message, /nests deeper/);
  assert.equal(sql(`select count(*) from public.tasks where user_id = '${uid}'`), "0");
  // Shallow JSON of the same kind still goes through.
  assert.equal((await client.from("tasks").insert({ id, name: "shallow" })).error, null);

  const raw = await fetch(`${url}/auth/v1/otp`, {
    method: "POST",
    headers: { apikey: anonKey, "content-type": "application/json" },
    body: "[".repeat(30000) + "]".repeat(30000),
  });
  assert.equal(raw.status, 400);
  assert.equal(typeof (await raw.json()).code, "string");

  // The feed: frames of nested brackets (the largest a socket takes, again and again, and a small
  // deep one) are each answered with an error, and the socket goes on serving.
  const { default: WebSocket } = await import("ws");
  const socket = new WebSocket(`${url.replace("http", "ws")}/realtime/v1/websocket?apikey=${anonKey}&vsn=2.0.0`);
  const frames = [];
  socket.on("message", (m) => frames.push(JSON.parse(m.toString())));
  await new Promise((resolve, reject) => {
    socket.once("open", resolve);
    socket.once("error", reject);
  });
  const big = "[".repeat(1000000);
  for (let i = 0; i < 24; i++) socket.send(big);
  socket.send("[".repeat(100) + '"x"' + "]".repeat(100));
  socket.send(JSON.stringify([null, "1", "phoenix", "heartbeat", {}]));
  const end = Date.now() + 10000;
  while (Date.now() < end && !frames.some((f) => f[1] === "1")) await sleep(50);
  socket.close();
  const refusals = frames.filter((f) => f[3] === "phx_reply" && f[4]?.status === "error");
  assert.equal(refusals.length, 25, JSON.stringify(frames.slice(0, 3)));
  for (const r of refusals) assert.equal(typeof r[4].response.reason, "string");
  assert.ok(
    frames.some((f) => f[1] === "1" && f[4]?.status === "ok"),
    "the heartbeat after them is answered",
  );
});
