// Upload and public-read throughput of 100 KB images at a few concurrencies. Uploads go through the
// client library as the app sends a cropped photo (a JPEG Blob, so a multipart form) to
// avatars/<uid>/<uuid>.jpg under each user's own token; reads fetch the public address with no
// headers, as an <img> does.
//   node storage-throughput.mjs <url> <anon> <secret> <users file> <seconds per level> <concurrencies>
import { createClient } from "@supabase/supabase-js";
import { createHmac, randomBytes, randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";

const [url, anon, secret, usersFile, secondsText = "4", levelsText = "1,8,32"] = process.argv.slice(2);
const seconds = Number(secondsText);
const levels = levelsText.split(",").map(Number);
const users = readFileSync(usersFile, "utf8").trim().split("\n").map((l) => l.split(" "));
const size = 100 * 1024;

function tokenFor(uid, sid) {
  const b64 = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
  const now = Math.floor(Date.now() / 1000);
  const claims = { sub: uid, role: "authenticated", aud: "authenticated", aal: "aal1",
    amr: [{ method: "otp", timestamp: now }], session_id: sid, iat: now, exp: now + 3600 };
  const input = `${b64({ alg: "HS256", typ: "JWT" })}.${b64(claims)}`;
  return `${input}.${createHmac("sha256", secret).update(input).digest("base64url")}`;
}
const clients = users.map(([uid, sid]) => {
  const token = tokenFor(uid, sid);
  return { uid, storage: createClient(url, anon, { accessToken: async () => token }).storage.from("avatars") };
});
// Distinct bytes per image (a JPEG's start, then noise), made before timing starts.
const images = Array.from({ length: 64 }, () => {
  const b = randomBytes(size);
  b[0] = 0xff; b[1] = 0xd8; b[2] = 0xff;
  return new Blob([b], { type: "image/jpeg" });
});

const stored = [];
async function level(concurrency, op) {
  const latencies = [];
  let bytes = 0, i = 0;
  const end = performance.now() + seconds * 1000;
  const cpu0 = process.cpuUsage();
  const t0 = performance.now();
  await Promise.all(Array.from({ length: concurrency }, async (_, slot) => {
    while (performance.now() < end) {
      const n = i++;
      const s = performance.now();
      bytes += await op(slot, n);
      latencies.push(performance.now() - s);
    }
  }));
  const wall = (performance.now() - t0) / 1000;
  const cpu = process.cpuUsage(cpu0);
  latencies.sort((a, b) => a - b);
  const pct = (p) => latencies[Math.min(latencies.length - 1, Math.floor(latencies.length * p))].toFixed(2);
  console.log(`${String(concurrency).padStart(11)}  ${String(latencies.length).padStart(8)}  ${(latencies.length / wall).toFixed(0).padStart(7)}  ` +
    `${(bytes / wall / 1e6).toFixed(1).padStart(7)}  ${pct(0.5).padStart(8)}  ${pct(0.99).padStart(8)}  ` +
    `${(((cpu.user + cpu.system) / 1e6 / wall) * 100).toFixed(0).padStart(5)}%`);
}

const header = "concurrency  requests    req/s     MB/s  p50 (ms)  p99 (ms)  generator cpu";
console.log(`upload (POST /storage/v1/object/avatars/<uid>/<uuid>.jpg, multipart, 100 KB), ${seconds} s per level`);
console.log(header);
for (const c of levels)
  await level(c, async (slot, n) => {
    const client = clients[slot % clients.length];
    const path = `${client.uid}/${randomUUID()}.jpg`;
    const { error } = await client.storage.upload(path, images[n % images.length]);
    if (error) throw new Error(`upload: ${error.message}`);
    stored.push(path);
    return size;
  });

const base = `${url}/storage/v1/object/public/avatars/`;
console.log(`public read (GET /storage/v1/object/public/avatars/..., no headers, over ${stored.length} objects)`);
console.log(header);
for (const c of levels)
  await level(c, async (_, n) => {
    const r = await fetch(base + stored[(n * 7919) % stored.length]);
    const body = await r.arrayBuffer();
    if (r.status !== 200 || body.byteLength !== size) throw new Error(`read: ${r.status} ${body.byteLength} bytes`);
    return body.byteLength;
  });
