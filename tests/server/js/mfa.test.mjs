// TOTP factors through the client library: enrol, challenge, verify with a real TOTP computation,
// assurance levels before and after, replay and attempt limits, unenrol rules.
import { test } from "node:test";
import assert from "node:assert/strict";
import { sleep } from "../../support/wait.mjs";
import { decodeJwt, freshStep, mailInterval, makeClient, signInByCode, sql, totp, uniqueEmail } from "./helpers.mjs";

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
  assert.ok(
    t.uri.startsWith("otpauth://totp/") &&
      t.uri.includes(`secret=${t.secret}`) &&
      t.uri.includes(encodeURIComponent(email)),
  );
  const listed = await client.auth.mfa.listFactors();
  assert.deepEqual(
    listed.data.all.map((f) => [f.id, f.status]),
    [[factorId, "unverified"]],
  );
  assert.deepEqual(listed.data.totp, []);
  assert.ok(!sql(`select secret from auth.mfa_factors where id = '${factorId}'`).includes(t.secret), "stored sealed");

  const ch = await client.auth.mfa.challenge({ factorId });
  assert.equal(ch.error, null);
  assert.ok(ch.data.expires_at > Date.now() / 1000);
  await freshStep();
  const wrong = await client.auth.mfa.verify({
    factorId,
    challengeId: ch.data.id,
    code: totp(t.secret, Date.now() / 1000 - 300),
  });
  assert.equal(wrong.error?.code, "mfa_verification_failed");
  const code = totp(t.secret);
  const ok = await client.auth.mfa.verify({ factorId, challengeId: ch.data.id, code });
  assert.equal(ok.error, null);
  assert.equal(decodeJwt(ok.data.access_token).aal, "aal2");
  assert.deepEqual(await aal(client), ["aal2", "aal2"]);
  const { data: levels } = await client.auth.mfa.getAuthenticatorAssuranceLevel();
  assert.deepEqual(
    levels.currentAuthenticationMethods.map((m) => m.method),
    ["totp", "otp"],
  );
  assert.equal((await client.auth.getSession()).data.session.user.factors[0].status, "verified");

  // The same code again, on a fresh challenge and still inside its time step: refused.
  const ch2 = await client.auth.mfa.challenge({ factorId });
  const replay = await client.auth.mfa.verify({ factorId, challengeId: ch2.data.id, code });
  assert.equal(replay.error?.code, "mfa_verification_failed");
  // A verified challenge cannot be used twice either.
  const reuse = await client.auth.mfa.verify({
    factorId,
    challengeId: ch.data.id,
    code: totp(t.secret, Date.now() / 1000 + 30),
  });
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
  const factorId = data.id,
    secret = data.totp.secret;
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
  const a = makeClient(),
    b = makeClient();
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

// The factor's user, as the tests below read the stored factors.
const factorsOf = (email) =>
  sql(`select coalesce(string_agg(f.status, ',' order by f.status), '') from auth.mfa_factors f
       join auth.users u on u.id = f.user_id where u.email = '${email}'`);

test("an older session cannot pass a factor it set up before the owner turned theirs on", async () => {
  const email = uniqueEmail("leftover");
  const s1 = makeClient();
  await signInByCode(s1, email);
  const left = await s1.auth.mfa.enroll({ factorType: "totp" });
  assert.equal(left.error, null);

  await sleep(mailInterval);
  const s2 = makeClient();
  await signInByCode(s2, email);
  const own = await s2.auth.mfa.enroll({ factorType: "totp", friendlyName: "owner" });
  await freshStep();
  assert.equal(
    (await s2.auth.mfa.challengeAndVerify({ factorId: own.data.id, code: totp(own.data.totp.secret) })).error,
    null,
  );
  assert.equal(factorsOf(email), "verified", "turning a factor on removes the set-ups left unfinished");

  // A set-up the owner starts at aal2 is theirs alone: S1 passes neither it nor its own removed one.
  const spare = await s2.auth.mfa.enroll({ factorType: "totp", friendlyName: "spare" });
  assert.equal(spare.error, null);
  for (const f of [left.data, spare.data]) {
    const ch = await s1.auth.mfa.challenge({ factorId: f.id });
    assert.deepEqual([ch.error?.code, ch.error?.status, ch.data], ["insufficient_aal", 403, null]);
    const both = await s1.auth.mfa.challengeAndVerify({ factorId: f.id, code: totp(f.totp.secret) });
    assert.deepEqual([both.error?.code, both.data], ["insufficient_aal", null]);
  }
  // Nor with a challenge the owner opened.
  const opened = await s2.auth.mfa.challenge({ factorId: spare.data.id });
  const verified = await s1.auth.mfa.verify({
    factorId: spare.data.id,
    challengeId: opened.data.id,
    code: totp(spare.data.totp.secret),
  });
  assert.deepEqual([verified.error?.code, verified.data], ["insufficient_aal", null]);
  // The client keeps S1's session as it was: aal1, refused by the rules, nothing of the owner's removed.
  const {
    data: { session },
  } = await s1.auth.getSession();
  assert.equal(decodeJwt(session.access_token).aal, "aal1");
  assert.ok((await s1.from("tasks").select("id")).error, "an aal1 session reads nothing");
  assert.equal((await s1.auth.mfa.unenroll({ factorId: own.data.id })).error?.code, "insufficient_aal");
  assert.equal(factorsOf(email), "unverified,verified");
  // The owner finishes the spare set-up, and passing a verified factor still raises S1 as before.
  const up = await s2.auth.mfa.challengeAndVerify({ factorId: spare.data.id, code: totp(spare.data.totp.secret) });
  assert.equal(up.error, null);
  const stepUp = await s1.auth.mfa.challengeAndVerify({
    factorId: own.data.id,
    code: totp(own.data.totp.secret, Date.now() / 1000 + 30),
  });
  assert.equal(stepUp.error, null);
  assert.equal(decodeJwt(stepUp.data.access_token).aal, "aal2");
});

test("set-ups another session starts while the owner turns the factor on do not outlive it", async () => {
  const email = uniqueEmail("enrolrace");
  const s1 = makeClient();
  await signInByCode(s1, email);
  await sleep(mailInterval);
  const s2 = makeClient();
  await signInByCode(s2, email);
  const own = await s2.auth.mfa.enroll({ factorType: "totp" });
  await freshStep();
  const attempts = [];
  let done = false;
  const racing = (async () => {
    for (let i = 0; i < 60 && !done; i++) {
      attempts.push(s1.auth.mfa.enroll({ factorType: "totp" }));
      await sleep(8);
    }
  })();
  await sleep(40);
  const on = await s2.auth.mfa.challengeAndVerify({ factorId: own.data.id, code: totp(own.data.totp.secret) });
  await sleep(40);
  done = true;
  await racing;
  const results = await Promise.all(attempts);
  assert.equal(on.error, null);
  assert.ok(
    results.some((r) => r.error?.code === "insufficient_aal"),
    "enrolments went on past the verification",
  );
  assert.equal(factorsOf(email), "verified");
  for (const r of results.filter((r) => !r.error)) {
    const tried = await s1.auth.mfa.challengeAndVerify({ factorId: r.data.id, code: totp(r.data.totp.secret) });
    assert.equal(tried.error?.code, "insufficient_aal");
  }
});

test("a refresh token spent just before the factor was passed does not carry the new level", async () => {
  const client = makeClient();
  const first = await signInByCode(client, uniqueEmail("levelup"));
  assert.equal((await client.auth.refreshSession()).error, null);
  const { data } = await client.auth.mfa.enroll({ factorType: "totp" });
  await freshStep();
  assert.equal(
    (await client.auth.mfa.challengeAndVerify({ factorId: data.id, code: totp(data.totp.secret) })).error,
    null,
  );
  const replay = await makeClient().auth.refreshSession({ refresh_token: first.refresh_token });
  assert.equal(replay.error?.code, "refresh_token_already_used");
  assert.equal(replay.data.session, null);
});
