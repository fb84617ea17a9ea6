// CORS for the browser and desktop origins, the static front end with its index.html fallback,
// JSON for unknown API paths, and the loopback mailbox.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { request } from "node:http";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { anonKey, makeClient, signInByCode, uniqueEmail, url } from "./helpers.mjs";

const requested =
  "apikey,authorization,content-type,x-client-info,x-supabase-api-version,prefer,accept-profile,content-profile,x-upsert";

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
    method: "OPTIONS",
    headers: { origin: "http://evil.test", "access-control-request-method": "GET" },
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
    if (path === "/rest") {
      assert.match(await r.text(), /fixture page/);
      continue;
    }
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

// A raw GET that leaves the body as it came over the wire.
function rawGet(path, headers) {
  return new Promise((resolve, reject) => {
    request(url + path, { headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    })
      .on("error", reject)
      .end();
  });
}

test("large replies are compressed by Accept-Encoding and the client library reads them as they were", async () => {
  const client = makeClient();
  const session = await signInByCode(client, uniqueEmail("packed"));
  const rows = Array.from({ length: 60 }, (_, i) => ({
    id: randomUUID(),
    name: `packed task ${i}`,
    category: "Personal",
  }));
  assert.equal((await client.from("tasks").insert(rows)).error, null);
  const read = await client.from("tasks").select("*").order("name");
  assert.equal(read.error, null);
  assert.equal(read.data.length, 60);

  const path = "/rest/v1/tasks?select=*&order=name";
  const auth = { apikey: anonKey, authorization: `Bearer ${session.access_token}` };
  const plain = await rawGet(path, auth);
  assert.equal(plain.status, 200);
  assert.equal(plain.headers["content-encoding"], undefined);
  assert.match(plain.headers.vary, /Accept-Encoding/);
  assert.deepEqual(JSON.parse(plain.body), read.data);
  const decode = { br: brotliDecompressSync, gzip: gunzipSync };
  for (const [accept, want] of [
    ["gzip, deflate, br", "br"],
    ["gzip, deflate", "gzip"],
    ["br;q=0, gzip", "gzip"],
  ]) {
    const r = await rawGet(path, { ...auth, "accept-encoding": accept });
    assert.equal(r.status, 200, accept);
    assert.equal(r.headers["content-encoding"], want, accept);
    assert.match(r.headers.vary, /Accept-Encoding/);
    assert.ok(r.body.length < plain.body.length / 3, `${accept}: ${r.body.length} of ${plain.body.length}`);
    assert.deepEqual(decode[want](r.body), plain.body, accept);
  }
  // Errors stay readable JSON whatever the client accepts.
  const bad = await rawGet("/rest/v1/no_such_table?select=*", { ...auth, "accept-encoding": "br" });
  assert.ok(bad.status >= 400 && bad.status < 500, String(bad.status));
  assert.ok(JSON.parse(bad.headers["content-encoding"] === "br" ? brotliDecompressSync(bad.body) : bad.body).message);
});
