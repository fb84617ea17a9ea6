// Closed-loop load: `concurrency` keep-alive connections each send the next request when the last
// answered, for `seconds`. Prints {requests, errors, rps, p50_ms, p99_ms} as JSON.
import http from "node:http";
import { createHmac } from "node:crypto";

const [url, anonKey, secret, uid, sid, concurrency = "8", seconds = "10"] = process.argv.slice(2);
const b64 = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
const now = Math.floor(Date.now() / 1000);
const claims = { sub: uid, role: "authenticated", aud: "authenticated", aal: "aal1", amr: [{ method: "otp", timestamp: now }],
  session_id: sid, email: "bench@example.com", iat: now, exp: now + 3600 };
const input = `${b64({ alg: "HS256", typ: "JWT" })}.${b64(claims)}`;
const token = `${input}.${createHmac("sha256", secret).update(input).digest("base64url")}`;

const target = new URL(`/rest/v1/tasks?select=*&user_id=eq.${uid}`, url);
const agent = new http.Agent({ keepAlive: true, maxSockets: Number(concurrency) });
const headers = { apikey: anonKey, authorization: `Bearer ${token}`, "accept-profile": "public" };
const latencies = [];
let errors = 0;
const end = Date.now() + Number(seconds) * 1000;

function once() {
  return new Promise((resolve) => {
    const t0 = process.hrtime.bigint();
    const req = http.get(target, { agent, headers }, (res) => {
      res.resume();
      res.on("end", () => {
        if (res.statusCode !== 200) errors++;
        latencies.push(Number(process.hrtime.bigint() - t0) / 1e6);
        resolve();
      });
    });
    req.on("error", () => { errors++; resolve(); });
  });
}

async function worker() { while (Date.now() < end) await once(); }
const started = Date.now();
await Promise.all(Array.from({ length: Number(concurrency) }, worker));
const elapsed = (Date.now() - started) / 1000;
latencies.sort((a, b) => a - b);
const pct = (p) => latencies[Math.min(latencies.length - 1, Math.floor(p * latencies.length))] ?? NaN;
console.log(JSON.stringify({ requests: latencies.length, errors, rps: latencies.length / elapsed, p50_ms: pct(0.5), p99_ms: pct(0.99) }));
agent.destroy();
