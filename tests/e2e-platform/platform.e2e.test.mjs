// Storage and change feeds from Chromium: the client library's browser bundle in a blank page
// (page.html), so the multipart upload, the public read and the feed socket are the browser's own.
// Every case runs with the page on the server's own origin (as the web build) and on another allowed
// origin (as the desktop window's page), where each call is a cross-origin one.
// Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY, VANTRY_TEST_DB_URL and
// VANTRY_TEST_STORAGE_DIR (scripts/lib/test-backend.sh); E2E_PAGE_ORIGIN, the other origin, which
// this file serves the page from itself.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { join } from "node:path";
import { SERVER_URL, expectMail, filesUnder, newAddress } from "../support/backend.mjs";
import { STEP_MS } from "../support/wait.mjs";
import { launch } from "../support/browser.mjs";

const ANON_KEY = process.env.VANTRY_TEST_ANON_KEY ?? "";
const DB_URL = process.env.VANTRY_TEST_DB_URL ?? "";
const STORAGE_DIR = process.env.VANTRY_TEST_STORAGE_DIR ?? "";
const PAGE_ORIGIN = process.env.E2E_PAGE_ORIGIN ?? "";
if (!ANON_KEY || !DB_URL || !STORAGE_DIR || !PAGE_ORIGIN) {
  throw new Error(
    "set VANTRY_TEST_ANON_KEY, VANTRY_TEST_DB_URL, VANTRY_TEST_STORAGE_DIR and E2E_PAGE_ORIGIN (see scripts/test.d/75-e2e-platform.sh)",
  );
}

const stepTimeout = { timeout: 180_000 };
const sql = (query) => execFileSync("psql", [DB_URL, "-AtXqc", query], { encoding: "utf8" }).trim();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const avatarFiles = () => filesUnder(join(STORAGE_DIR, "avatars"));

// The page and the bundle, as the other origin serves them.
const pageFiles = {
  "/e2e-platform/page.html": ["text/html; charset=utf-8", readFileSync(new URL("page.html", import.meta.url))],
  "/e2e-platform/supabase.js": [
    "text/javascript; charset=utf-8",
    readFileSync(createRequire(import.meta.url).resolve("@supabase/supabase-js/dist/umd/supabase.js")),
  ],
};
const otherOrigin = createServer((request, reply) => {
  const file = pageFiles[new URL(request.url, PAGE_ORIGIN).pathname];
  reply.writeHead(file ? 200 : 404, { "content-type": file?.[0] ?? "text/plain" }).end(file?.[1] ?? "");
});

let browser;
before(async () => {
  const { hostname, port } = new URL(PAGE_ORIGIN);
  await new Promise((resolve, reject) => otherOrigin.once("error", reject).listen(Number(port), hostname, resolve));
  browser = await launch();
});
after(async () => {
  await browser?.close();
  otherOrigin.close();
});

// [where the page comes from, its origin, the server address it is given]
const origins = [
  ["page on the server's origin", SERVER_URL, ""],
  ["page on another origin", PAGE_ORIGIN, SERVER_URL],
];

/** A fresh browser profile on the blank page at `origin`, its client not signed in. */
async function openBlankPage(origin, api) {
  const person = await browser.person();
  const query = new URLSearchParams({ key: ANON_KEY, ...(api && { api }) });
  await person.page.goto(`${origin}/e2e-platform/page.html?${query}`);
  await person.page.waitForFunction(() => typeof sb === "object" && typeof watchTasks === "function");
  return person;
}

/** Signs the page's own client in with the mailed code; returns the user's id and token. */
async function signIn(page, address) {
  const { code } = await expectMail(address, () =>
    page.evaluate(async (email) => {
      const { error } = await sb.auth.signInWithOtp({ email });
      if (error) throw new Error(error.message);
    }, address),
  );
  return page.evaluate(
    async ([email, token]) => {
      const { data, error } = await sb.auth.verifyOtp({ email, token, type: "email" });
      if (error) throw new Error(error.message);
      return { uid: data.session.user.id, token: data.session.access_token };
    },
    [address, code],
  );
}

/** The page's client writes tasks through the REST interface, one statement after the other. */
function writeTasks(page, steps) {
  return page.evaluate(async (steps) => {
    for (const [op, row] of steps) {
      const tasks = sb.from("tasks");
      const { error } =
        op === "insert"
          ? await tasks.insert(row)
          : op === "update"
            ? await tasks.update(row).eq("id", row.id)
            : await tasks.delete().eq("id", row.id);
      if (error) throw new Error(`${op}: ${error.message}`);
    }
  }, steps);
}

const feedOf = (page, name) => page.evaluate((name) => feeds[name], name);

async function waitForChanges(page, name, count) {
  await page.waitForFunction(([name, count]) => feeds[name].length >= count, [name, count], { timeout: STEP_MS });
  await sleep(400); // nothing more may follow
  return feedOf(page, name);
}

for (const [where, pageOrigin, api] of origins) {
  const blankPage = () => openBlankPage(pageOrigin, api);

  describe(`storage, ${where}`, () => {
    test(
      "a drawn picture uploads with upsert as a form and reads back at its public address",
      stepTimeout,
      async () => {
        const { page, context } = await blankPage();
        const { uid } = await signIn(page, newAddress("picture"));
        // A name as a picker hands it over: the browser encodes the space and the accent, the server decodes them.
        const path = `${uid}/${randomUUID().slice(0, 8)} portrait é.png`;
        const sentTypes = [];
        page.on("request", (r) => {
          if (r.method() === "POST" && r.url().includes("/storage/v1/object/avatars/"))
            sentTypes.push(r.headers()["content-type"]);
        });
        const files = avatarFiles();

        // The second upload replaces the first under the same name.
        const rounds = await page.evaluate(async (path) => {
          const out = [];
          for (const [width, color] of [
            [3, "#c0392b"],
            [5, "#2980b9"],
          ]) {
            const file = await drawnPng("me.png", width, 2, color);
            const { data, error } = await sb.storage.from("avatars").upload(path, file, { upsert: true });
            const { publicUrl } = sb.storage.from("avatars").getPublicUrl(path).data;
            const got = await fetch(publicUrl, { cache: "no-store" });
            const image = new Image();
            image.src = `${publicUrl}?round=${width}`;
            await image.decode();
            out.push({
              error: error && `${error.name}: ${error.message}`,
              data,
              publicUrl,
              status: got.status,
              type: got.headers.get("content-type"),
              sent: await bytesOf(file),
              read: await bytesOf(await got.blob()),
              width: image.naturalWidth,
            });
          }
          return out;
        }, path);

        for (const [i, round] of rounds.entries()) {
          assert.equal(round.error, null);
          assert.deepEqual(round.data, { path, id: round.data.id, fullPath: `avatars/${path}` });
          assert.ok(round.publicUrl.startsWith(`${SERVER_URL}/storage/v1/object/public/avatars/${uid}/`));
          assert.equal(round.status, 200);
          assert.equal(round.type, "image/png");
          assert.deepEqual(round.read, round.sent, `round ${i}: the bytes read back differ`);
          assert.equal(round.width, [3, 5][i]);
        }
        assert.equal(sentTypes.length, 2);
        assert.ok(
          sentTypes.every((t) => /^multipart\/form-data; boundary=/.test(t)),
          sentTypes.join(),
        );
        assert.equal(rounds[1].data.id, rounds[0].data.id, "the replacement keeps the object");
        assert.equal(
          sql(`select name, content_type, size from storage.objects where id = '${rounds[1].data.id}'`),
          `${path}|image/png|${rounds[1].sent.length}`,
        );
        assert.equal(avatarFiles(), files + 1, "the replaced version stays on disk");
        await context.close();
      },
    );

    test(
      "uploads outside the own folder, with '..', or over the limits are refused as JSON and store nothing",
      stepTimeout,
      async () => {
        const me = await blankPage();
        const other = await blankPage();
        const { uid } = await signIn(me.page, newAddress("refused"));
        const { uid: otherUid } = await signIn(other.page, newAddress("neighbour"));
        const files = avatarFiles();
        const MiB = 1024 * 1024;
        // [what, path, bytes of the file (0: a small drawn picture), statusCode the reply carries]
        const cases = [
          ["another user's folder", `${otherUid}/x.png`, 0, "403"],
          // Chromium resolves dot segments, plain or encoded, before the request leaves the page.
          ["'..' into another user's folder", `${uid}/../${otherUid}/x.png`, 0, "403"],
          ["an encoded '..'", `${uid}/%2e%2e/${otherUid}/x.png`, 0, "403"],
          ["'..' out of the bucket", `${uid}/../../x.png`, 0, "404"],
          // Encoded slashes keep the dots in the name the server decodes.
          ["'..' between encoded slashes", `${uid}/..%2F${otherUid}%2Fx.png`, 0, "400"],
          ["'..' as the file name", `${uid}%2F..`, 0, "400"],
          ["over the bucket's 10 MiB", `${uid}/big.png`, 10 * MiB + 1, "413"],
          ["over the upload body limit", `${uid}/huge.png`, 13 * MiB, "413"],
        ];
        const replies = await me.page.evaluate(async (cases) => {
          const out = [];
          for (const [, path, size] of cases) {
            const file = size
              ? new File([new Uint8Array(size)], "x.png", { type: "image/png" })
              : await drawnPng("x.png", 2, 2, "#000");
            const { data, error } = await sb.storage.from("avatars").upload(path, file, { upsert: true });
            out.push({
              data,
              name: error?.name,
              status: error?.status,
              statusCode: error?.statusCode,
              message: error?.message,
            });
          }
          return out;
        }, cases);

        for (const [i, [what, , , statusCode]] of cases.entries()) {
          const r = replies[i];
          assert.equal(r.data, null, what);
          // A reply the client could read as JSON: its own statusCode and message, not the HTTP status line.
          assert.deepEqual([r.name, r.statusCode], ["StorageApiError", statusCode], `${what}: ${JSON.stringify(r)}`);
          assert.ok(r.status >= 400 && r.status < 500, `${what}: HTTP ${r.status}`);
          assert.ok(
            r.message && !/^HTTP \d+ error$/.test(r.message) && r.message !== "Payload Too Large",
            `${what}: ${r.message}`,
          );
        }
        assert.equal(sql(`select count(*) from storage.objects where owner in ('${uid}', '${otherUid}')`), "0");
        assert.equal(avatarFiles(), files);
        await me.context.close();
        await other.context.close();
      },
    );
  });

  describe(`change feeds, ${where}`, () => {
    test(
      "a filtered feed brings insert, update and delete of a matching row in order, and nothing else",
      stepTimeout,
      async () => {
        const me = await blankPage();
        const other = await blankPage();
        const { uid } = await signIn(me.page, newAddress("feed"));
        await signIn(other.page, newAddress("feed-other"));
        await me.page.evaluate(() => watchTasks("work", "category=eq.Work"));

        const id = randomUUID();
        const personal = randomUUID();
        const foreign = randomUUID();
        await writeTasks(me.page, [
          ["insert", { id, name: "draft", category: "Work" }],
          ["insert", { id: personal, name: "groceries", category: "Personal" }], // readable, outside the filter
          ["update", { id: personal, name: "more groceries" }],
        ]);
        await writeTasks(other.page, [["insert", { id: foreign, name: "theirs", category: "Work" }]]); // matches, not readable
        await writeTasks(me.page, [
          ["update", { id, name: "final" }],
          ["delete", { id: personal }],
          ["delete", { id }],
        ]);
        await writeTasks(other.page, [
          ["update", { id: foreign, name: "still theirs" }],
          ["delete", { id: foreign }],
        ]);

        const changes = await waitForChanges(me.page, "work", 3);
        assert.deepEqual(
          changes.map((c) => [c.eventType, c.new.id ?? null, c.new.name ?? null, c.old.id ?? null]),
          [
            ["INSERT", id, "draft", null],
            ["UPDATE", id, "final", id],
            ["DELETE", null, null, id],
          ],
        );
        assert.deepEqual([changes[0].schema, changes[0].table, changes[0].new.user_id], ["public", "tasks", uid]);
        assert.ok(changes.every((c) => !Number.isNaN(Date.parse(c.commit_timestamp))));
        await me.context.close();
        await other.context.close();
      },
    );

    // How a subscriber that joined without a session comes to act as the user, and (where the page holds
    // a session) goes back to anonymous.
    const moves = [
      [
        "signing in on the subscribing page",
        async (viewer, address) => (await sleep(1100), signIn(viewer, address)),
        (viewer) =>
          viewer.evaluate(async () => {
            const { error } = await sb.auth.signOut({ scope: "local" });
            if (error) throw new Error(error.message);
          }),
      ],
      [
        "realtime.setAuth with the user's token",
        (viewer, address, owner) => viewer.evaluate((token) => sb.realtime.setAuth(token), owner.token),
      ],
    ];
    for (const [how, move, leave] of moves) {
      test(`a token update moves a subscriber from anonymous to signed in: ${how}`, stepTimeout, async () => {
        const address = newAddress("mover");
        const writer = await blankPage();
        const owner = await signIn(writer.page, address);
        const viewer = await blankPage();
        await viewer.page.evaluate((uid) => watchTasks("mine", `user_id=eq.${uid}`), owner.uid);

        await writeTasks(writer.page, [["insert", { id: randomUUID(), name: "unseen" }]]);
        await sleep(500);
        assert.deepEqual(await feedOf(viewer.page, "mine"), [], "an anonymous subscriber sees no user's rows");

        await move(viewer.page, address, owner);
        await sleep(300); // the token push has no reply to wait for
        const id = randomUUID();
        await writeTasks(writer.page, [["insert", { id, name: "seen" }]]);
        const changes = await waitForChanges(viewer.page, "mine", 1);
        assert.deepEqual(
          changes.map((c) => [c.eventType, c.new.id]),
          [["INSERT", id]],
        );

        if (leave) {
          await leave(viewer.page);
          await sleep(300);
          await writeTasks(writer.page, [["insert", { id: randomUUID(), name: "after sign-out" }]]);
          await sleep(500);
          assert.equal(
            (await feedOf(viewer.page, "mine")).length,
            1,
            "a signed-out subscriber still gets the user's rows",
          );
        }
        await writer.context.close();
        await viewer.context.close();
      });
    }
  });
}
