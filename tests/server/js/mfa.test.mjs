// TOTP factors through the client library: enrol, challenge, verify with a real TOTP computation,
// assurance levels before and after, replay and attempt limits, unenrol rules.
import { test } from "node:test";
import assert from "node:assert/strict";
import { makeClient, uniqueEmail, signInByCode, totp, freshStep, decodeJwt, sql, sleep, mailInterval } from "./helpers.mjs";

async function aal(client) {
  const { data, error } = await client.auth.mfa.getAuthenticatorAssuranceLevel();
  assert.equal(error, null);
  return [data.currentLevel, data.nextLevel];
}

test("enrol, challenge, verify, then a second sign-in owes the code until it is given; unenrol needs aal2", async () => {
  const email = uniqueEmail("mfa");
  const client = makeClient();
  await signInByCode(client, email);
  assert.deepEqual(await aal(client), ["aal1", "aal1"]);

  const enrolled = await client.auth.mfa.enroll({ factorType: "totp" });
  assert.equal(enrolled.error, null);
  const { id: factorId, totp: t } = enrolled.data;
  assert.ok(t.qr_code.startsWith("data:image/svg+xml;utf-8,<svg"), "the client makes the SVG a data address");
  assert.ok(!/[#%]/.test(t.qr_code.slice(25)), "the markup survives as a data address");
  assert.match(t.secret, /^[A-Z2-7]{32}$/);
  assert.ok(t.uri.startsWith("otpauth://totp/") && t.uri.includes(`secret=${t.secret}`) && t.uri.includes(encodeURIComponent(email)));
  const listed = await client.auth.mfa.listFactors();
  assert.deepEqual(listed.data.all.map((f) => [f.id, f.status]), [[factorId, "unverified"]]);
  assert.deepEqual(listed.data.totp, []);
  assert.ok(!sql(`select secret from auth.mfa_factors where id = '${factorId}'`).includes(t.secret), "stored sealed");

  const ch = await client.auth.mfa.challenge({ factorId });
  assert.equal(ch.error, null);
  assert.ok(ch.data.expires_at > Date.now() / 1000);
  await freshStep();
  const wrong = await client.auth.mfa.verify({ factorId, challengeId: ch.data.id, code: totp(t.secret, Date.now() / 1000 - 300) });
  assert.equal(wrong.error?.code, "mfa_verification_failed");
  const code = totp(t.secret);
  const ok = await client.auth.mfa.verify({ factorId, challengeId: ch.data.id, code });
  assert.equal(ok.error, null);
  assert.equal(decodeJwt(ok.data.access_token).aal, "aal2");
  assert.deepEqual(await aal(client), ["aal2", "aal2"]);
  const { data: levels } = await client.auth.mfa.getAuthenticatorAssuranceLevel();
  assert.deepEqual(levels.currentAuthenticationMethods.map((m) => m.method), ["totp", "otp"]);
  assert.equal((await client.auth.getSession()).data.session.user.factors[0].status, "verified");

  // The same code again, on a fresh challenge and still inside its time step: refused.
  const ch2 = await client.auth.mfa.challenge({ factorId });
  const replay = await client.auth.mfa.verify({ factorId, challengeId: ch2.data.id, code });
  assert.equal(replay.error?.code, "mfa_verification_failed");
  // A verified challenge cannot be used twice either.
  const reuse = await client.auth.mfa.verify({ factorId, challengeId: ch.data.id, code: totp(t.secret, Date.now() / 1000 + 30) });
  assert.equal(reuse.error?.code, "mfa_challenge_not_found");

  // A later sign-in by e-mail alone is aal1 with aal2 owed, and may not remove the factor or add another.
  await sleep(mailInterval);
  const second = makeClient();
  await signInByCode(second, email);
  assert.deepEqual(await aal(second), ["aal1", "aal2"]);
  const refused = await second.auth.mfa.unenroll({ factorId });
  assert.equal(refused.error?.code, "insufficient_aal");
  assert.equal((await second.auth.mfa.enroll({ factorType: "totp" })).error?.code, "insufficient_aal");
  assert.equal(sql(`select count(*) from auth.mfa_factors where id = '${factorId}'`), "1");

  // The next step's code (inside the ±1 window) raises it; then unenrol works.
  const up = await second.auth.mfa.challengeAndVerify({ factorId, code: totp(t.secret, Date.now() / 1000 + 30) });
  assert.equal(up.error, null);
  assert.deepEqual(await aal(second), ["aal2", "aal2"]);
  const gone = await second.auth.mfa.unenroll({ factorId });
  assert.equal(gone.error, null);
  assert.equal(gone.data.id, factorId);
  assert.deepEqual((await second.auth.mfa.listFactors()).data.all, []);
});

test("codes outside the ±1 step window fail, and five failures lock the factor for a while", async () => {
  const client = makeClient();
  await signInByCode(client, uniqueEmail("window"));
  const { data } = await client.auth.mfa.enroll({ factorType: "totp", friendlyName: "phone" });
  const factorId = data.id, secret = data.totp.secret;
  await freshStep(5);
  const now = Date.now() / 1000;
  for (const offset of [-60, 60, 90]) {
    const r = await client.auth.mfa.challengeAndVerify({ factorId, code: totp(secret, now + offset) });
    assert.equal(r.error?.code, "mfa_verification_failed", `offset ${offset}`);
  }
  for (const bad of ["12345", "abcdef"]) {
    const r = await client.auth.mfa.challengeAndVerify({ factorId, code: bad });
    assert.equal(r.error?.code, "mfa_verification_failed");
  }
  const locked = await client.auth.mfa.challengeAndVerify({ factorId, code: totp(secret) });
  assert.equal(locked.error?.code, "too_many_requests");
  assert.equal(sql(`select status from auth.mfa_factors where id = '${factorId}'`), "unverified");
  // An unverified factor can be removed at aal1.
  assert.equal((await client.auth.mfa.unenroll({ factorId })).error, null);
});

test("an expired challenge and another user's factor are refused", async () => {
  const a = makeClient(), b = makeClient();
  await signInByCode(a, uniqueEmail("owner"));
  await signInByCode(b, uniqueEmail("other"));
  const { data } = await a.auth.mfa.enroll({ factorType: "totp" });
  const ch = await a.auth.mfa.challenge({ factorId: data.id });
  sql(`update auth.mfa_challenges set expires_at = now() - interval '1 second' where id = '${ch.data.id}'`);
  const late = await a.auth.mfa.verify({ factorId: data.id, challengeId: ch.data.id, code: totp(data.totp.secret) });
  assert.equal(late.error?.code, "mfa_challenge_expired");

  assert.equal((await b.auth.mfa.challenge({ factorId: data.id })).error?.code, "mfa_factor_not_found");
  assert.equal((await b.auth.mfa.unenroll({ factorId: data.id })).error?.code, "mfa_factor_not_found");
  assert.equal(sql(`select count(*) from auth.mfa_factors where id = '${data.id}'`), "1");
});
