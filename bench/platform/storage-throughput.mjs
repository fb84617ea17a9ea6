// Upload and public-read throughput of 100 KB images at a few concurrencies. Uploads go through the
// client library as the app sends a cropped photo (a JPEG Blob, so a multipart form) to
// avatars/<uid>/<uuid>.jpg under each user's own token; reads fetch the public address with no
// headers, as an <img> does.
//   node storage-throughput.mjs <url> <anon> <secret> <users file> <seconds per level> <concurrencies>
import { createClient } from "@supabase/supabase-js";
import { randomBytes, randomUUID } from "node:crypto";
import { fork } from "node:child_process";
import { readFileSync } from "node:fs";
import WebSocket from "ws";
import { userToken } from "./token.mjs";

const [url, anon, secret, usersFile, secondsText = "4", levelsText = "1,8,32"] = process.argv.slice(2);
const seconds = Number(secondsText);
const levels = levelsText.split(",").map(Number);
const users = readFileSync(usersFile, "utf8")
  .trim()
  .split("\n")
  .map((l) => l.split(" "));
const size = 100 * 1024;

const clients = users.map(([uid, sid]) => {
  const token = userToken(secret, uid, sid);
  return {
    uid,
    storage: createClient(url, anon, {
      accessToken: async () => token,
      realtime: { transport: WebSocket },
    }).storage.from("avatars"),
  };
});
// Distinct bytes per image (a JPEG's start, then noise), made before timing starts.
const images = Array.from({ length: 64 }, () => {
  const b = randomBytes(size);
  b[0] = 0xff;
  b[1] = 0xd8;
  b[2] = 0xff;
  return new Blob([b], { type: "image/jpeg" });
});

// The load comes from several processes (one client process saturates before the server does);
// each runs its share of the slots and reports latencies and bytes.
async function run(concurrency, op, stored) {
  const latencies = [],
    paths = [];
  let bytes = 0;
  const end = performance.now() + seconds * 1000;
  const cpu0 = process.cpuUsage();
  await Promise.all(
    Array.from({ length: concurrency }, async (_, slot) => {
      for (let n = slot; performance.now() < end; n += concurrency) {
        const s = performance.now();
        const got = await op(slot, n, stored);
        latencies.push(performance.now() - s);
        bytes += size;
        if (got) paths.push(got);
      }
    }),
  );
  const cpu = process.cpuUsage(cpu0);
  return { latencies, bytes, paths, cpu: (cpu.user + cpu.system) / 1e6 };
}

const ops = {
  async upload(slot, n) {
    const client = clients[(slot * 7 + process.pid) % clients.length];
    const path = `${client.uid}/${randomUUID()}.jpg`;
    const { error } = await client.storage.upload(path, images[n % images.length]);
    if (error) throw new Error(`upload: ${error.message}`);
    return path;
  },
  async read(_, n, stored) {
    const r = await fetch(
      `${url}/storage/v1/object/public/avatars/` + stored[(n * 7919 + process.pid) % stored.length],
    );
    const body = await r.arrayBuffer();
    if (r.status !== 200 || body.byteLength !== size) throw new Error(`read: ${r.status} ${body.byteLength} bytes`);
    return null;
  },
};

if (process.env.STORAGE_BENCH_CHILD) {
  process.on("message", async (m) => {
    if (m.exit) process.exit(0);
    process.send(await run(m.concurrency, ops[m.op], m.stored));
  });
} else {
  const procs = Math.max(1, Number(process.env.STORAGE_BENCH_PROCS ?? 4));
  const children = Array.from({ length: procs }, () =>
    fork(new URL(import.meta.url).pathname, process.argv.slice(2), {
      env: { ...process.env, STORAGE_BENCH_CHILD: "1" },
    }),
  );
  const stored = [];
  const level = async (concurrency, op) => {
    const used = children.slice(0, Math.min(procs, concurrency));
    const t0 = performance.now();
    const parts = await Promise.all(
      used.map(
        (c, i) =>
          new Promise((resolve) => {
            c.once("message", resolve);
            const share = Math.floor(concurrency / used.length) + (i < concurrency % used.length ? 1 : 0);
            c.send({ concurrency: share, op, stored: op === "read" ? stored : undefined });
          }),
      ),
    );
    const wall = (performance.now() - t0) / 1000;
    const latencies = parts.flatMap((p) => p.latencies).sort((a, b) => a - b);
    const bytes = parts.reduce((a, p) => a + p.bytes, 0);
    const cpu = parts.reduce((a, p) => a + p.cpu, 0);
    for (const p of parts) stored.push(...p.paths);
    const pct = (q) => latencies[Math.min(latencies.length - 1, Math.floor(latencies.length * q))].toFixed(2);
    console.log(
      `${String(concurrency).padStart(11)}  ${String(latencies.length).padStart(8)}  ${(latencies.length / wall).toFixed(0).padStart(7)}  ` +
        `${(bytes / wall / 1e6).toFixed(1).padStart(7)}  ${pct(0.5).padStart(8)}  ${pct(0.99).padStart(8)}  ` +
        `${String(used.length).padStart(5)} x ${((cpu / wall / used.length) * 100).toFixed(0).padStart(3)}%`,
    );
  };
  const header = "concurrency  requests    req/s     MB/s  p50 (ms)  p99 (ms)  client processes x cpu each";
  console.log(`upload (POST /storage/v1/object/avatars/<uid>/<uuid>.jpg, multipart, 100 KB), ${seconds} s per level`);
  console.log(header);
  for (const c of levels) await level(c, "upload");
  console.log(`public read (GET /storage/v1/object/public/avatars/..., no headers, over ${stored.length} objects)`);
  console.log(header);
  for (const c of levels) await level(c, "read");
  for (const c of children) c.send({ exit: true });
}
