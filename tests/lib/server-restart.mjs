// Stopping the stage's vantry-server and starting it again on the same port, database and settings,
// for tests of what happens while it is away. The stage's clean-up stops the new process too.
import { spawn } from "node:child_process";
import { openSync, writeFileSync } from "node:fs";

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (see scripts/lib/test-backend.sh)`);
  return value;
};

let running = Number(process.env.VANTRY_TEST_SERVER_PID);

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** Stops the server and waits until its process is gone. */
export async function stopServer(timeoutMs = 15_000) {
  process.kill(running, "SIGTERM");
  const end = Date.now() + timeoutMs;
  while (alive(running)) {
    if (Date.now() > end) throw new Error("vantry-server did not stop");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** Starts it again and waits until it answers at `serverUrl`. */
export async function startServer(serverUrl, timeoutMs = 15_000) {
  const log = openSync(env("VANTRY_TEST_SERVER_LOG"), "a");
  const server = spawn(env("VANTRY_TEST_SERVER_BIN"), [], {
    env: { ...process.env, VANTRY_SETTINGS_FILE: env("VANTRY_TEST_SETTINGS_FILE") },
    stdio: ["ignore", log, log],
  });
  server.unref(); // the stage's clean-up stops it
  running = server.pid;
  writeFileSync(env("VANTRY_TEST_RESTARTED_PID_FILE"), String(server.pid));
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await fetch(`${serverUrl}/auth/v1/health`).then((r) => r.ok, () => false)) return;
    if (Date.now() > end) throw new Error("vantry-server did not answer after its restart");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
