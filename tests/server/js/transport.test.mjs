// CORS for the browser and desktop origins, the static front end with its index.html fallback,
// JSON for unknown API paths, and the loopback mailbox.
import { test } from "node:test";
import assert from "node:assert/strict";
import { url, anonKey } from "./helpers.mjs";

const requested = "apikey,authorization,content-type,x-client-info,x-supabase-api-version,prefer,accept-profile,content-profile,x-upsert";

test("preflights are answered for allowed origins only", async () => {
  for (const origin of ["http://allowed.test:5173", "vantry://app", url]) {
    const r = await fetch(`${url}/auth/v1/otp`, {
      method: "OPTIONS",
      headers: { origin, "access-control-request-method": "POST", "access-control-request-headers": requested },
    });
    assert.equal(r.status, 204, origin);
    assert.equal(r.headers.get("access-control-allow-origin"), origin);
    const allowed = r.headers.get("access-control-allow-headers").split(/,\s*/);
    for (const h of requested.split(",")) assert.ok(allowed.includes(h), h);
    assert.match(r.headers.get("access-control-allow-methods"), /PATCH/);
  }
  const evil = await fetch(`${url}/rest/v1/tasks`, {
    method: "OPTIONS", headers: { origin: "http://evil.test", "access-control-request-method": "GET" },
  });
  assert.equal(evil.status, 403);
  assert.equal(evil.headers.get("access-control-allow-origin"), null);
  assert.ok((await evil.json()).code);
});

test("responses expose Content-Range and the API version to allowed origins", async () => {
  const r = await fetch(`${url}/auth/v1/health`, { headers: { origin: "vantry://app" } });
  assert.equal(r.headers.get("access-control-allow-origin"), "vantry://app");
  assert.equal(r.headers.get("access-control-expose-headers"), "Content-Range, X-Supabase-Api-Version");
  assert.equal(r.headers.get("x-supabase-api-version"), "2024-01-01");
  const other = await fetch(`${url}/auth/v1/health`, { headers: { origin: "http://evil.test" } });
  assert.equal(other.headers.get("access-control-allow-origin"), null);
});

test("the front end is served at / with index.html for unknown pages, JSON for unknown API paths", async () => {
  for (const path of ["/", "/today", "/lists/reading?x=1"]) {
    const r = await fetch(url + path);
    assert.equal(r.status, 200, path);
    assert.match(r.headers.get("content-type"), /text\/html/);
    assert.match(await r.text(), /fixture page/);
  }
  const js = await fetch(`${url}/assets/app.js`);
  assert.match(js.headers.get("content-type"), /javascript/);
  assert.match(js.headers.get("cache-control"), /immutable/);
  for (const path of ["/auth/v1/nothing", "/rest", "/storage/v1/object/x", "/api/generate", "/realtime/v1/websocket"]) {
    const r = await fetch(url + path, { headers: { apikey: anonKey } });
    if (path === "/rest") { assert.match(await r.text(), /fixture page/); continue; }
    assert.ok(r.status >= 400 && r.status < 500, path);
    const body = await r.json();
    assert.ok(body.message || body.error, path); // /api replies carry "error"
  }
  const post = await fetch(`${url}/today`, { method: "POST" });
  assert.equal(post.status, 405);
  assert.ok((await post.json()).code);
});

test("the mailbox is a page and JSON on loopback", async () => {
  const page = await fetch(`${url}/mailbox/`);
  assert.match(page.headers.get("content-type"), /text\/html/);
  assert.match(await page.text(), /Mailbox/);
  const list = await fetch(`${url}/mailbox/messages?email=nobody@example.com`);
  assert.deepEqual(await list.json(), []);
});
