// A change-feed socket whose reader stops reading is cut once its backlog passes the server's limit
// (the stage sets a small one), while another subscriber of the same rows gets every change.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import WebSocket from "ws";
import { anonKey, makeClient, signInByCode, uniqueEmail, until, url } from "./helpers.mjs";

test("a reader that falls behind is dropped; the others are served in full", async (t) => {
  const client = makeClient();
  const session = await signInByCode(client, uniqueEmail("backlog"));
  client.realtime.setAuth(session.access_token);
  const uid = session.user.id;
  const binding = { event: "*", schema: "public", table: "tasks", filter: `user_id=eq.${uid}` };

  let fast = 0;
  const ready = new Promise((resolve, reject) => {
    client
      .channel(`fast-${randomUUID()}`)
      .on("postgres_changes", binding, () => fast++)
      .subscribe((status, err) => {
        if (status === "SUBSCRIBED") resolve();
        else if (status !== "CLOSED") reject(err ?? new Error(status));
      });
  });
  t.after(() => client.removeAllChannels());

  const slow = new WebSocket(`${url.replace("http", "ws")}/realtime/v1/websocket?apikey=${anonKey}&vsn=2.0.0`);
  let slowClosed = false;
  let slowChanges = 0;
  slow.on("close", () => (slowClosed = true));
  slow.on("message", (data) => {
    if (String(data).includes('"postgres_changes"')) slowChanges++;
  });
  slow.on("error", () => {});
  await new Promise((resolve) => slow.once("open", resolve));
  const joined = new Promise((resolve) => slow.once("message", resolve));
  slow.send(
    JSON.stringify([
      "1",
      "1",
      "realtime:slow",
      "phx_join",
      { config: { postgres_changes: [binding] }, access_token: session.access_token },
    ]),
  );
  await Promise.all([ready, joined]);
  slow._socket.pause(); // reads nothing more: the server's frames pile up

  // About 2 KB a change, within the texts' bounds: the longest name and 45 of the longest dates.
  const name = "x".repeat(200);
  const dates = Array.from({ length: 45 }, (_, k) => String(k).padStart(40, "d"));
  const total = 3000;
  for (let i = 0; i < total; i += 25) {
    // the stage caps bodies at 64 KiB
    const rows = Array.from({ length: 25 }, () => ({
      id: randomUUID(),
      name,
      category: "Personal",
      completed_dates: dates,
    }));
    assert.equal((await client.from("tasks").insert(rows)).error, null);
  }
  assert.ok(await until(() => fast === total, 60_000, 50), `the fast reader got ${fast} of ${total}`);
  slow._socket.resume();
  assert.ok(await until(() => slowClosed, 10_000, 50), "the slow socket was cut");
  assert.ok(slowChanges < total, `the slow reader was cut before the end (it read ${slowChanges})`);
});
