// Storage through the client library against the running server: avatar uploads as the front end
// makes them, public addresses read without any header, and the refusals (other user's folder, path
// tricks, size limits, the second-factor gate), each leaving no file behind.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID, randomBytes } from "node:crypto";
import { join } from "node:path";
import { filesUnder } from "../../support/backend.mjs";
import { anonKey, freshStep, makeClient, signInByCode, sql, totp, uniqueEmail, url } from "./helpers.mjs";

const storageDir = process.env.VANTRY_TEST_STORAGE_DIR;
const avatarFiles = () => filesUnder(join(storageDir, "avatars"));

async function signedIn(tag) {
  const client = makeClient();
  const session = await signInByCode(client, uniqueEmail(tag));
  return { client, uid: session.user.id };
}

const jpeg = (n) => Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0]), randomBytes(n)]);

test("an avatar uploads with upsert and reads back at its public address with its bytes and type", async () => {
  const { client, uid } = await signedIn("avatar");
  const path = `${uid}/${randomUUID()}.jpg`;
  const bytes = jpeg(2000);
  const before = avatarFiles();
  const up = await client.storage
    .from("avatars")
    .upload(path, new Blob([bytes], { type: "image/jpeg" }), { upsert: true, contentType: "image/jpeg" });
  assert.equal(up.error, null, up.error?.message);
  assert.equal(up.data.path, path);
  assert.equal(up.data.fullPath, `avatars/${path}`);

  const {
    data: { publicUrl },
  } = client.storage.from("avatars").getPublicUrl(path);
  assert.ok(publicUrl.startsWith(`${url}/storage/v1/object/public/avatars/`));
  const got = await fetch(publicUrl); // as an <img src>: no apikey, no token
  assert.equal(got.status, 200);
  assert.equal(got.headers.get("content-type"), "image/jpeg");
  assert.deepEqual(Buffer.from(await got.arrayBuffer()), bytes);

  // Replacing the same name keeps one file: the old version goes once the new one is committed.
  const next = jpeg(500);
  const again = await client.storage
    .from("avatars")
    .upload(path, new Blob([next], { type: "image/jpeg" }), { upsert: true });
  assert.equal(again.error, null);
  assert.deepEqual(Buffer.from(await (await fetch(publicUrl)).arrayBuffer()), next);
  assert.equal(avatarFiles(), before + 1);

  // Without upsert the same name is a duplicate, and nothing changes.
  const dup = await client.storage.from("avatars").upload(path, new Blob([jpeg(10)], { type: "image/jpeg" }));
  assert.equal(dup.error?.statusCode, "409");
  assert.deepEqual(Buffer.from(await (await fetch(publicUrl)).arrayBuffer()), next);
  assert.equal(avatarFiles(), before + 1);
});

test("uploads outside the own folder, with path tricks, or over the limits are refused and leave no file", async () => {
  const { client, uid } = await signedIn("refuse");
  const other = await signedIn("other");
  const blob = (n = 100) => new Blob([jpeg(n)], { type: "image/jpeg" });
  const before = avatarFiles();
  const cases = [
    ["another user's folder", `${other.uid}/${randomUUID()}.jpg`, blob()],
    ["no folder", `${randomUUID()}.jpg`, blob()],
    ["a '..' segment", `${uid}/../${other.uid}/x.jpg`, blob()],
    ["a '..' after the folder", `${uid}/../../etc/passwd`, blob()],
    ["a nested folder", `${uid}/deeper/x.jpg`, blob()],
    ["over the bucket's 10 MiB", `${uid}/big.jpg`, blob(10 * 1024 * 1024)],
    ["over the upload body limit", `${uid}/huge.jpg`, blob(13 * 1024 * 1024)],
    ["a type the bucket refuses", `${uid}/x.txt`, new Blob(["text"], { type: "text/plain" })],
  ];
  for (const [what, path, body] of cases) {
    const r = await client.storage.from("avatars").upload(path, body, { upsert: true });
    assert.ok(r.error, what);
    assert.ok(r.error.status >= 400 && r.error.status < 500, `${what}: ${r.error.status}`);
  }
  // Raw requests the client would clean up itself: encoded dots reach the server as "..".
  for (const path of [`${uid}/%2e%2e/${other.uid}/x.jpg`, `${uid}/.%2E/x.jpg`]) {
    const r = await fetch(`${url}/storage/v1/object/avatars/${path}`, {
      method: "POST",
      headers: {
        apikey: anonKey,
        authorization: `Bearer ${(await client.auth.getSession()).data.session.access_token}`,
        "content-type": "image/jpeg",
        "x-upsert": "true",
      },
      body: jpeg(10),
    });
    assert.ok(r.status >= 400 && r.status < 500, path);
    assert.ok((await r.json()).message, path);
  }
  assert.equal(avatarFiles(), before);
  assert.equal(sql(`select count(*) from storage.objects where owner in ('${uid}', '${other.uid}')`), "0");

  // Another user can neither replace nor remove an existing avatar.
  const path = `${other.uid}/${randomUUID()}.jpg`;
  assert.equal((await other.client.storage.from("avatars").upload(path, blob(), { upsert: true })).error, null);
  assert.ok((await client.storage.from("avatars").upload(path, blob(), { upsert: true })).error);
  await client.storage.from("avatars").remove([path]);
  assert.equal(sql(`select count(*) from storage.objects where bucket_id = 'avatars' and name = '${path}'`), "1");
  // Anonymous uploads are refused too.
  assert.ok((await makeClient().storage.from("avatars").upload(`${uid}/anon.jpg`, blob())).error);
});

test("storage refuses an aal1 session of a user with a verified factor", async () => {
  const email = uniqueEmail("sgate");
  const client = makeClient();
  const uid = (await signInByCode(client, email)).user.id;
  const { data: enrolled } = await client.auth.mfa.enroll({ factorType: "totp" });
  await freshStep();
  assert.equal(
    (await client.auth.mfa.challengeAndVerify({ factorId: enrolled.id, code: totp(enrolled.totp.secret) })).error,
    null,
  );
  const blob = new Blob([jpeg(50)], { type: "image/jpeg" });
  assert.equal((await client.storage.from("avatars").upload(`${uid}/ok.jpg`, blob, { upsert: true })).error, null);

  await new Promise((r) => setTimeout(r, 2100));
  const weak = makeClient();
  await signInByCode(weak, email);
  const refused = await weak.storage.from("avatars").upload(`${uid}/weak.jpg`, blob, { upsert: true });
  assert.ok(refused.error);
  assert.ok(refused.error.status >= 400 && refused.error.status < 500);
  await weak.storage.from("avatars").remove([`${uid}/ok.jpg`]);
  assert.equal(sql(`select count(*) from storage.objects where owner = '${uid}'`), "1");
});
