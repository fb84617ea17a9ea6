// The application server at /api through the running server: only a signed-in user with an open
// session is served; every refusal is JSON.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeClient, uniqueEmail, signInByCode, signJwt, url, anonKey } from "./helpers.mjs";

async function generate(token, body = { kind: "tasks", prompt: "I work from home and want to run a 10k in spring" }) {
  const headers = { apikey: anonKey, "content-type": "application/json" };
  if (token !== undefined) headers.authorization = `Bearer ${token}`;
  const r = await fetch(`${url}/api/generate`, { method: "POST", headers, body: JSON.stringify(body) });
  return { status: r.status, type: r.headers.get("content-type"), json: await r.json() };
}

test("/api/generate refuses callers who are not signed in, with JSON", async () => {
  const session = await signInByCode(makeClient(), uniqueEmail("api-refuse"));
  const now = Math.floor(Date.now() / 1000);
  const claims = { sub: session.user.id, role: "authenticated", session_id: "00000000-0000-0000-0000-000000000001",
                   aal: "aal1", exp: now + 600, iat: now };
  const cases = {
    "no token": undefined,
    "the anonymous key": anonKey,
    "a forged signature": signJwt(claims, "x".repeat(40)),
    "an expired token": signJwt({ ...claims, session_id: session.user.id, exp: now - 10 }),
    "a token of no open session": signJwt(claims),
    "garbage": "not.a.jwt",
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
