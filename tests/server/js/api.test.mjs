// The application server at /api through the running server: only a signed-in user with an open
// session is served; every refusal is JSON.
import { test } from "node:test";
import assert from "node:assert/strict";
import net from "node:net";
import { anonKey, makeClient, signInByCode, signJwt, uniqueEmail, url } from "./helpers.mjs";

async function generate(token, body = { kind: "tasks", prompt: "I work from home and want to run a 10k in spring" }) {
  const headers = { apikey: anonKey, "content-type": "application/json" };
  if (token !== undefined) headers.authorization = `Bearer ${token}`;
  const r = await fetch(`${url}/api/generate`, { method: "POST", headers, body: JSON.stringify(body) });
  return { status: r.status, type: r.headers.get("content-type"), json: await r.json() };
}

test("/api/generate refuses callers who are not signed in, with JSON", async () => {
  const session = await signInByCode(makeClient(), uniqueEmail("api-refuse"));
  const now = Math.floor(Date.now() / 1000);
  const claims = {
    sub: session.user.id,
    role: "authenticated",
    session_id: "00000000-0000-0000-0000-000000000001",
    aal: "aal1",
    exp: now + 600,
    iat: now,
  };
  const cases = {
    "no token": undefined,
    "the anonymous key": anonKey,
    "a forged signature": signJwt(claims, "x".repeat(40)),
    "an expired token": signJwt({ ...claims, session_id: session.user.id, exp: now - 10 }),
    "a token of no open session": signJwt(claims),
    garbage: "not.a.jwt",
  };
  for (const [what, token] of Object.entries(cases)) {
    const r = await generate(token);
    assert.equal(r.status, 401, what);
    assert.match(r.type, /application\/json/, what);
    assert.equal(typeof r.json.error, "string", what);
  }
});

test("/api/generate gives a signed-in user 5 to 10 suggestions, and none after sign-out", async () => {
  const client = makeClient();
  const session = await signInByCode(client, uniqueEmail("api-user"));
  const r = await generate(session.access_token);
  assert.equal(r.status, 200);
  const list = r.json.suggestions;
  assert.ok(Array.isArray(list) && list.length >= 5 && list.length <= 10, `got ${list?.length}`);
  for (const s of list) assert.ok(typeof s.name === "string" && s.name.length > 0);

  const bad = await generate(session.access_token, { kind: "poems", prompt: "x" });
  assert.equal(bad.status, 400);
  assert.equal(typeof bad.json.error, "string");

  await client.auth.signOut();
  assert.equal((await generate(session.access_token)).status, 401, "the ended session's token");
});

// One raw request over its own connection, for what fetch would not send (a broken chunked body, a
// path that does not decode). Returns the status and the body read as JSON.
function rawRequest(head, body = "") {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const sock = net.connect(Number(port), hostname, () => sock.write(head + body));
    const chunks = [];
    sock.on("data", (c) => chunks.push(c));
    sock.on("error", reject);
    sock.on("close", () => {
      const text = Buffer.concat(chunks).toString("utf8");
      const split = text.indexOf("\r\n\r\n");
      const status = Number(text.slice(9, 12));
      const type = /content-type:\s*([^\r\n]*)/i.exec(text.slice(0, split))?.[1] ?? "";
      let json = null;
      try {
        json = JSON.parse(text.slice(split + 4));
      } catch {
        /* the assertion says so */
      }
      resolve({ status, type, json, text });
    });
  });
}

test("every /api refusal, the transport's own included, is JSON with a text error", async () => {
  const session = await signInByCode(makeClient(), uniqueEmail("api-shape"));
  const auth = { authorization: `Bearer ${session.access_token}`, apikey: anonKey };
  const json = { ...auth, "content-type": "application/json" };
  const read = async (r) => ({
    status: r.status,
    type: r.headers.get("content-type") ?? "",
    json: await r.json().catch(() => null),
  });
  const post = async (path, headers, body) => read(await fetch(`${url}${path}`, { method: "POST", headers, body }));
  const rawHead = (lines) =>
    [...lines, `Authorization: Bearer ${session.access_token}`, "Connection: close", "", ""].join("\r\n");
  const big = JSON.stringify({ kind: "tasks", prompt: "a".repeat(20 * 1024) });
  const cases = [
    ["over the body limit, with a length", 413, () => post("/api/generate", json, big)],
    [
      "over the body limit, chunked",
      413,
      () =>
        rawRequest(
          rawHead([
            "POST /api/generate HTTP/1.1",
            "Host: x",
            "Content-Type: application/json",
            "Transfer-Encoding: chunked",
          ]),
          `${(20 * 1024).toString(16)}\r\n${"a".repeat(20 * 1024)}\r\n0\r\n\r\n`,
        ),
    ],
    [
      "a chunked body that does not parse",
      400,
      () =>
        rawRequest(
          rawHead([
            "POST /api/generate HTTP/1.1",
            "Host: x",
            "Content-Type: application/json",
            "Transfer-Encoding: chunked",
          ]),
          "zz\r\n{}\r\n0\r\n\r\n",
        ),
    ],
    [
      "a path that does not decode",
      400,
      () =>
        rawRequest(
          rawHead(["POST /api/%zz HTTP/1.1", "Host: x", "Content-Type: application/json", "Content-Length: 2"]),
          "{}",
        ),
    ],
    ["a body that is not JSON", 400, () => post("/api/generate", json, "{not json")],
    ["no token", 401, () => post("/api/generate", { "content-type": "application/json" }, "{}")],
    ["an unknown route", 404, () => post("/api/no-such-route", json, "{}")],
    ["not a POST", 405, async () => read(await fetch(`${url}/api/generate`, { headers: auth }))],
    ["not JSON by its type", 415, () => post("/api/generate", { ...auth, "content-type": "text/plain" }, "{}")],
  ];
  for (const [what, status, send] of cases) {
    const r = await send();
    assert.equal(r.status, status, what);
    assert.match(r.type, /application\/json/, what);
    assert.equal(typeof r.json?.error, "string", `${what}: ${JSON.stringify(r.json)}`);
    assert.ok(r.json.error.length > 0, what);
  }
  // The rate limit: a fresh user's burst runs out well within this many calls.
  const other = await signInByCode(makeClient(), uniqueEmail("api-rate"));
  let limited = null;
  for (let k = 0; k < 30 && !limited; k++) {
    const r = await post("/api/generate", { ...json, authorization: `Bearer ${other.access_token}` }, "{}");
    if (r.status === 429) limited = r;
  }
  assert.ok(limited, "no 429 within 30 calls");
  assert.match(limited.type, /application\/json/);
  assert.equal(typeof limited.json?.error, "string");
});
