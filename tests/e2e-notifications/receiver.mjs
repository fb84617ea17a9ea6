// A local push service for the tests: an https server with a subscription key pair of its own. Each
// push it receives is checked as a browser's push service and the browser would check it: the VAPID
// token's ES256 signature, audience and expiry, and the payload decrypted with an independent
// implementation of "aes128gcm" (http_ece). It answers 201, or what the test asks for an endpoint.
import { createECDH, createPublicKey, randomBytes, verify } from "node:crypto";
import { readFileSync } from "node:fs";
import { createServer } from "node:https";
import ece from "http_ece";

const b64 = (buffer) => Buffer.from(buffer).toString("base64url");

/** Checks "vapid t=<jwt>, k=<key>"; returns the token's claims, or throws saying what is wrong. */
export function checkVapid(header, { origin, publicKey }) {
  const m = /^vapid t=([A-Za-z0-9_-]+)\.([A-Za-z0-9_-]+)\.([A-Za-z0-9_-]+), k=([A-Za-z0-9_-]+)$/.exec(header ?? "");
  if (!m) throw new Error(`not a VAPID authorization: ${header}`);
  const [, head, body, signature, key] = m;
  if (key !== publicKey) throw new Error("the token names another application server key");
  const point = Buffer.from(key, "base64url");
  const jwk = { kty: "EC", crv: "P-256", x: b64(point.subarray(1, 33)), y: b64(point.subarray(33, 65)) };
  const ok = verify(
    "sha256",
    Buffer.from(`${head}.${body}`),
    { key: createPublicKey({ key: jwk, format: "jwk" }), dsaEncoding: "ieee-p1363" },
    Buffer.from(signature, "base64url"),
  );
  if (!ok) throw new Error("the VAPID signature does not verify");
  if (JSON.parse(Buffer.from(head, "base64url")).alg !== "ES256") throw new Error("not ES256");
  const claims = JSON.parse(Buffer.from(body, "base64url"));
  const now = Date.now() / 1000;
  if (claims.aud !== origin) throw new Error(`audience ${claims.aud} is not ${origin}`);
  if (!(claims.exp > now && claims.exp <= now + 24 * 3600)) throw new Error(`expiry ${claims.exp} out of range`);
  if (!/^(mailto:|https:)/.test(claims.sub ?? "")) throw new Error(`subject ${claims.sub}`);
  return claims;
}

/**
 * Starts the receiver. `certFile`/`keyFile`: its TLS certificate (which the server under test trusts
 * through VANTRY_PUSH_CA_FILE). `vapidPublicKey`: the key the server signs with.
 */
export async function startReceiver({ certFile, keyFile, vapidPublicKey }) {
  const ecdh = createECDH("prime256v1");
  ecdh.generateKeys();
  const authSecret = randomBytes(16);
  const received = []; // { path, payload, claims, headers } or { path, error }
  const statusOf = new Map(); // path -> status
  const waiters = [];

  const server = createServer({ cert: readFileSync(certFile), key: readFileSync(keyFile) }, (req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const entry = { path: req.url, headers: req.headers };
      try {
        if (req.method !== "POST") throw new Error(`method ${req.method}`);
        if (req.headers["content-encoding"] !== "aes128gcm") throw new Error("not aes128gcm");
        if (!(Number(req.headers.ttl) > 0)) throw new Error("no TTL");
        entry.claims = checkVapid(req.headers.authorization, { origin: receiver.origin, publicKey: vapidPublicKey });
        const body = Buffer.concat(chunks);
        entry.payload = JSON.parse(
          ece.decrypt(body, { version: "aes128gcm", privateKey: ecdh, authSecret: b64(authSecret) }).toString("utf8"),
        );
      } catch (error) {
        entry.error = String(error?.message ?? error);
      }
      received.push(entry);
      for (const w of waiters.splice(0)) w();
      res.writeHead(entry.error ? 400 : (statusOf.get(req.url) ?? 201));
      res.end();
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const receiver = {
    origin: `https://127.0.0.1:${server.address().port}`,
    p256dh: b64(ecdh.getPublicKey()),
    auth: b64(authSecret),
    received,
    /** A fresh endpoint of this receiver; `status` is what it will answer. */
    endpoint(status = 201) {
      const path = `/push/${randomBytes(8).toString("hex")}`;
      statusOf.set(path, status);
      return `${receiver.origin}${path}`;
    },
    /** The pushes that reached `endpoint`, once `count` have, within `ms`. */
    async waitFor(endpoint, count = 1, ms = 15000) {
      const path = new URL(endpoint).pathname;
      const end = Date.now() + ms;
      for (;;) {
        const got = received.filter((r) => r.path === path);
        if (got.length >= count) return got;
        if (Date.now() > end) throw new Error(`${got.length} of ${count} pushes reached ${path}`);
        await new Promise((resolve) => {
          waiters.push(resolve);
          setTimeout(resolve, 200);
        });
      }
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
  return receiver;
}
