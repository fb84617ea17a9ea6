// Connection-level limits of the real server binary: the header, body and reply times, the caps per
// client and in all, the raised file limit, and an accept flood at the file limit. Each test runs its
// own instance (same database) with short times and small caps; the loopback addresses 127.0.0.x
// stand for distinct clients.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { freePort } from "../../support/backend.mjs";
import { sleep } from "../../support/wait.mjs";

const started = [];
const stopAll = () => {
  for (const s of started.splice(0)) {
    s.proc.kill("SIGKILL");
    rmSync(s.dir, { recursive: true, force: true });
  }
};
after(stopAll);

// A server on a port of its own with the stage's settings plus `settings`; `nofile` ("soft:hard")
// starts it under that open-files limit.
async function startInstance(settings, { nofile, files = {} } = {}) {
  stopAll(); // one at a time, so their database connections stay few
  const dir = mkdtempSync(join(tmpdir(), "vantry-conn-"));
  writeFileSync(join(dir, "index.html"), "<p>page</p>");
  for (const [name, content] of Object.entries(files)) writeFileSync(join(dir, name), content);
  const port = await freePort();
  const base = readFileSync(process.env.VANTRY_TEST_SETTINGS_FILE, "utf8")
    .split("\n")
    .filter((l) => !/^(VANTRY_PORT|VANTRY_PUBLIC_URL|VANTRY_STATIC_DIR)=/.test(l));
  const lines = [
    ...base,
    `VANTRY_PORT=${port}`,
    `VANTRY_PUBLIC_URL=http://127.0.0.1:${port}`,
    `VANTRY_STATIC_DIR=${dir}`,
  ];
  for (const [k, v] of Object.entries(settings)) lines.push(`${k}=${v}`);
  const file = join(dir, "settings.env");
  writeFileSync(file, lines.join("\n") + "\n", { mode: 0o600 });
  const bin = process.env.VANTRY_TEST_SERVER_BIN;
  const [cmd, args] = nofile ? ["prlimit", [`--nofile=${nofile}`, bin]] : [bin, []];
  const proc = spawn(cmd, args, {
    env: { ...process.env, VANTRY_SETTINGS_FILE: file },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let log = "";
  proc.stderr.on("data", (d) => (log += d));
  const instance = { proc, dir, port, log: () => log };
  started.push(instance);
  for (let i = 0; i < 150; i++) {
    if (
      await fetch(`http://127.0.0.1:${port}/auth/v1/health`).then(
        (r) => r.ok,
        () => false,
      )
    )
      return instance;
    if (proc.exitCode !== null) break;
    await sleep(100);
  }
  throw new Error(`the instance did not answer: ${log}`);
}

function connect(port, from = "127.0.0.1") {
  return new Promise((resolve, reject) => {
    const s = net.connect({ port, host: "127.0.0.1", localAddress: from }, () => resolve(s));
    s.once("error", reject);
  });
}

// Resolves with the milliseconds until the server ends the connection, or null after `limitMs`.
function closedWithin(socket, limitMs) {
  const t0 = Date.now();
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), limitMs);
    const done = () => {
      clearTimeout(timer);
      resolve(Date.now() - t0);
    };
    socket.on("error", done);
    socket.on("end", done);
    socket.on("close", done);
    socket.resume();
  });
}

// Sends `text` (a string or a function writing to the socket) and reads one reply up to the close:
// { status, json } or { error }.
function exchange(port, text, { from = "127.0.0.1", limitMs = 5000 } = {}) {
  return new Promise((resolve) => {
    const chunks = [];
    const s = net.connect({ port, host: "127.0.0.1", localAddress: from }, () =>
      typeof text === "function" ? text(s) : s.write(text),
    );
    const timer = setTimeout(() => {
      s.destroy();
      resolve({ error: "no reply in time" });
    }, limitMs);
    const finish = (error) => {
      clearTimeout(timer);
      const raw = Buffer.concat(chunks).toString("latin1");
      const m = /^HTTP\/1\.1 (\d+)/.exec(raw);
      if (!m) return resolve({ error: error?.code || "closed without a reply" });
      const body = raw.slice(raw.indexOf("\r\n\r\n") + 4);
      let json;
      try {
        json = JSON.parse(body);
      } catch {}
      resolve({ status: Number(m[1]), json, raw });
    };
    s.on("data", (c) => chunks.push(c));
    s.on("end", () => finish());
    s.on("error", (e) => finish(e));
  });
}

const health = (port, from) =>
  exchange(port, "GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", {
    from,
    limitMs: 3000,
  });

const times = {
  VANTRY_HEADER_TIMEOUT: 2,
  VANTRY_BODY_STALL_TIMEOUT: 1,
  VANTRY_WRITE_STALL_TIMEOUT: 1,
};

test("the soft open-files limit is raised to the hard one at start", async () => {
  const s = await startInstance({}, { nofile: "512:4096" });
  const line = readFileSync(`/proc/${s.proc.pid}/limits`, "utf8")
    .split("\n")
    .find((l) => l.startsWith("Max open files"));
  assert.match(line, /Max open files\s+4096\s+4096\b/, line);
});

test("a request header must be complete within its time, while others are answered", async () => {
  const s = await startInstance(times);
  const cases = {
    nothing: () => {},
    "half a header": (sock) => sock.write("GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n"),
    "a header one byte at a time": (sock) => {
      const text = "GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + "a".repeat(100);
      let i = 0;
      const timer = setInterval(
        () => (i < text.length && !sock.destroyed ? sock.write(text[i++]) : clearInterval(timer)),
        100,
      );
    },
  };
  const waits = Object.entries(cases).map(async ([name, send]) => {
    const sock = await connect(s.port);
    send(sock);
    const ms = await closedWithin(sock, 6000);
    sock.destroy();
    return [name, ms];
  });
  const h = await health(s.port, "127.0.0.2");
  assert.equal(h.status, 200, JSON.stringify(h));
  for (const [name, ms] of await Promise.all(waits)) {
    assert.ok(ms !== null && ms >= 1500 && ms < 4500, `${name}: cut after ${ms} ms`);
  }
});

test("a body is cut only when it stalls: a slow steady upload completes, a stalled one is cut", async () => {
  const s = await startInstance(times);
  const piece = "x".repeat(4000);
  const header = `POST /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: ${piece.length * 12}\r\nConnection: close\r\n\r\n`;
  const t0 = Date.now();
  const steady = exchange(
    s.port,
    (sock) => {
      sock.write(header);
      let sent = 0;
      const timer = setInterval(() => {
        if (sock.destroyed || sent === 12) return clearInterval(timer);
        sock.write(piece);
        sent++;
      }, 300);
    },
    { from: "127.0.0.3", limitMs: 10000 },
  );
  const stalled = await connect(s.port, "127.0.0.4");
  stalled.write(header + piece);
  const cut = await closedWithin(stalled, 6000);
  stalled.destroy();
  assert.ok(cut !== null && cut < 3000, `the stalled upload was cut after ${cut} ms`);
  const r = await steady;
  assert.ok(Date.now() - t0 > 3000, "the upload outlasted the header time");
  assert.ok(r.status >= 200 && r.status < 500 && r.json, JSON.stringify(r).slice(0, 300));
});

test("a reply that is not read is cut after the write time; a slow steady reader gets all of it", async () => {
  const size = 16 << 20;
  const s = await startInstance(times, { files: { "big.bin": randomBytes(size) } });
  const get = "GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  // Reads about 8 MiB/s in bursts, once `start` has resolved, until the end: { bytes, ended }.
  const read = (sock, start, limitMs) =>
    new Promise((resolve) => {
      let bytes = 0;
      let budget = 0;
      sock.pause();
      const finish = (ended) => {
        clearInterval(tick);
        clearTimeout(stop);
        resolve({ bytes, ended });
      };
      sock.on("data", (c) => {
        bytes += c.length;
        budget -= c.length;
        if (budget <= 0) sock.pause();
      });
      sock.on("end", () => finish(true));
      sock.on("error", () => finish(true));
      let tick;
      const stop = setTimeout(() => finish(false), limitMs);
      start.then(() => {
        tick = setInterval(() => {
          budget = 800 << 10;
          sock.resume();
        }, 100);
      });
    });
  const idle = await connect(s.port, "127.0.0.5");
  const slow = await connect(s.port, "127.0.0.6");
  idle.write(get);
  slow.write(get);
  const steadyRead = read(slow, Promise.resolve(), 15000);
  // Both replies were ready at the same time: the one not read has stalled for a while by now.
  const never = await read(
    idle,
    steadyRead.then(() => sleep(2500)),
    20000,
  );
  const steady = await steadyRead;
  idle.destroy();
  slow.destroy();
  assert.ok(steady.ended && steady.bytes > size, `the steady reader got ${steady.bytes} bytes`);
  // What the kernel had taken before the cut still arrives; the rest never does.
  assert.ok(never.ended && never.bytes < size / 2, `the reader that did not read got ${never.bytes} bytes`);
});

test("connections are capped per client and in all, answered in JSON, and slots come back", async () => {
  const s = await startInstance({
    VANTRY_HEADER_TIMEOUT: 5,
    VANTRY_MAX_CONNECTIONS_PER_CLIENT: 4,
    VANTRY_MAX_CONNECTIONS: 12,
    VANTRY_TRUSTED_PROXIES: "127.0.0.12",
  });
  const held = [];
  for (let k = 0; k < 4; k++) held.push(await connect(s.port, "127.0.0.7"));
  await sleep(200);
  const over = await health(s.port, "127.0.0.7");
  assert.equal(over.status, 429, JSON.stringify(over));
  assert.ok(over.json?.message && over.json?.code, over.raw);
  assert.equal((await health(s.port, "127.0.0.8")).status, 200, "another client is answered");
  // A trusted proxy carries many clients: only the total holds it.
  const proxied = [];
  for (let k = 0; k < 5; k++) proxied.push(await connect(s.port, "127.0.0.12"));
  await sleep(200);
  assert.equal((await health(s.port, "127.0.0.12")).status, 200, "the proxy is not held to one client's share");
  for (const p of proxied) p.destroy();
  await sleep(300);
  for (const from of ["127.0.0.8", "127.0.0.9"]) for (let k = 0; k < 4; k++) held.push(await connect(s.port, from));
  await sleep(200);
  const full = await health(s.port, "127.0.0.10");
  assert.equal(full.status, 503, JSON.stringify(full));
  assert.ok(full.json?.message && full.json?.code, full.raw);
  for (const h of held) h.destroy();
  await sleep(500);
  assert.equal((await health(s.port, "127.0.0.7")).status, 200, "the slots were given back");
});

test("a flood of half-sent headers at the open-files limit neither spins the server nor shuts out others", async () => {
  const s = await startInstance(
    { VANTRY_HEADER_TIMEOUT: 2, VANTRY_MAX_CONNECTIONS_PER_CLIENT: 1000 },
    { nofile: "160:160" },
  );
  const cpu = () => {
    const f = readFileSync(`/proc/${s.proc.pid}/stat`, "utf8").split(") ")[1].split(" ");
    return (Number(f[11]) + Number(f[12])) * 10; // utime + stime in ms (100 ticks a second)
  };
  const flood = [];
  for (let k = 0; k < 300; k++) {
    const sock = await connect(s.port, `127.0.1.${1 + (k % 50)}`).catch(() => null);
    if (!sock) continue;
    sock.on("error", () => {});
    sock.write("GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    flood.push(sock);
  }
  const c0 = cpu();
  const t0 = Date.now();
  await sleep(2000);
  const used = (cpu() - c0) / (Date.now() - t0);
  let h;
  for (let i = 0; i < 6 && h?.status !== 200; i++) h = await health(s.port, "127.0.0.11");
  for (const sock of flood) sock.destroy();
  assert.ok(used < 0.5, `the server used ${Math.round(used * 100)} % of a processor while the flood waited`);
  assert.equal(h.status, 200, JSON.stringify(h));
});
