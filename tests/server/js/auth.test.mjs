// Sign-in by link and by code, refresh rotation, the user, and the three sign-out scopes, all through
// the real client library.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { mailsTo } from "../../support/backend.mjs";
import { sleep } from "../../support/wait.mjs";
import { decodeJwt, latestMail, mailInterval, makeClient, signInByCode, sql, uniqueEmail, url } from "./helpers.mjs";

// Moves a session's refresh rotations back in time, past the window in which a spent token still refreshes.
function ageRotations(session) {
  sql(`update auth.refresh_tokens set rotated_at = rotated_at - interval '1 hour'
       where session_id = '${decodeJwt(session.access_token).session_id}'`);
}

function fragmentOf(location) {
  return Object.fromEntries(new URLSearchParams(location.slice(location.indexOf("#") + 1)));
}

test("sign-in by link: a new address gets a user, the link lands on the redirect with a session, once", async () => {
  const client = makeClient();
  const email = uniqueEmail("link");
  const redirect = `${url}/welcome?x=1`;
  const sent = await client.auth.signInWithOtp({
    email: `  ${email.toUpperCase()} `,
    options: { emailRedirectTo: redirect },
  });
  assert.equal(sent.error, null);
  assert.equal(sql(`select count(*) from auth.users where lower(email) = '${email}'`), "1");

  const mail = await latestMail(email);
  assert.match(mail.code, /^\d{6}$/);
  assert.ok(mail.text.includes(mail.link) && mail.text.includes(mail.code), "the mail carries link and code");

  const res = await fetch(mail.link, { redirect: "manual" });
  assert.equal(res.status, 303);
  const location = res.headers.get("location");
  assert.ok(location.startsWith(`${redirect}#`), location);
  const f = fragmentOf(location);
  assert.equal(f.token_type, "bearer");
  assert.equal(f.type, "magiclink");
  assert.ok(Number(f.expires_in) > 0 && Number(f.expires_at) > Date.now() / 1000);

  const { data, error } = await client.auth.setSession({
    access_token: f.access_token,
    refresh_token: f.refresh_token,
  });
  assert.equal(error, null);
  assert.equal(data.user.email, email);
  const claims = decodeJwt(f.access_token);
  assert.equal(claims.sub, data.user.id);
  assert.equal(claims.role, "authenticated");
  assert.equal(claims.aud, "authenticated");
  assert.equal(claims.aal, "aal1");
  assert.equal(claims.amr[0].method, "otp");
  assert.ok(claims.session_id && claims.exp > claims.iat);

  // Used once: the link now lands with the error triple, and the code of the same mail is dead too.
  const again = await fetch(mail.link, { redirect: "manual" });
  const e = fragmentOf(again.headers.get("location"));
  assert.equal(again.headers.get("location").split("#")[0], redirect);
  assert.deepEqual([e.error, e.error_code], ["access_denied", "otp_expired"]);
  assert.ok(e.error_description);
  const byCode = await makeClient().auth.verifyOtp({ email, token: mail.code, type: "email" });
  assert.equal(byCode.error?.code, "otp_expired");
});

test("an unknown or expired link lands on the site with an error", async () => {
  const res = await fetch(`${url}/auth/v1/verify?token=nonsense&type=magiclink`, { redirect: "manual" });
  assert.equal(res.status, 303);
  assert.match(res.headers.get("location"), /#error=access_denied&error_code=otp_expired&error_description=/);

  const email = uniqueEmail("expired");
  await makeClient().auth.signInWithOtp({ email, options: { emailRedirectTo: url } });
  const mail = await latestMail(email);
  sql(`update auth.one_time_tokens t set expires_at = now() - interval '1 second' from auth.users u
       where u.id = t.user_id and u.email = '${email}'`);
  const late = await fetch(mail.link, { redirect: "manual" });
  assert.match(late.headers.get("location"), /error_code=otp_expired/);
  const code = await makeClient().auth.verifyOtp({ email, token: mail.code, type: "email" });
  assert.equal(code.error?.code, "otp_expired");
});

test("sign-in by code: a session with the user and its factors; the code works once", async () => {
  const client = makeClient();
  const email = uniqueEmail("code");
  const session = await signInByCode(client, email);
  assert.ok(session.access_token && session.refresh_token && session.expires_at);
  assert.equal(session.user.email, email);
  assert.deepEqual(session.user.factors, []);
  const { code } = await latestMail(email);
  const reuse = await makeClient().auth.verifyOtp({ email, token: code, type: "email" });
  assert.equal(reuse.error?.code, "otp_expired");
  assert.equal(reuse.error?.status, 403);
});

test("wrong codes are limited: after five the mailed code is burnt, and the mail's link still signs in", async () => {
  const email = uniqueEmail("guess");
  const client = makeClient();
  await client.auth.signInWithOtp({ email, options: { emailRedirectTo: url } });
  const { code, link } = await latestMail(email);
  const wrong = code === "000000" ? "111111" : "000000";
  for (let i = 0; i < 5; i++) {
    const r = await client.auth.verifyOtp({ email, token: wrong, type: "email" });
    assert.equal(r.error?.code, "otp_expired");
  }
  const right = await client.auth.verifyOtp({ email, token: code, type: "email" });
  assert.equal(right.error?.code, "otp_expired");
  assert.equal(right.data.session, null);

  // A stranger's guesses never lock the owner out: the link, a secret nobody can guess, still works once.
  const res = await fetch(link, { redirect: "manual" });
  const landed = fragmentOf(res.headers.get("location"));
  assert.equal(landed.error_code, undefined, res.headers.get("location"));
  const owner = await makeClient().auth.setSession({
    access_token: landed.access_token,
    refresh_token: landed.refresh_token,
  });
  assert.equal(owner.error, null);
  assert.equal(owner.data.user.email, email);
  assert.equal((await client.auth.verifyOtp({ email, token: code, type: "email" })).error?.code, "otp_expired");
});

test("sign-in data is bounded, and only the request that makes an account gives it its data", async () => {
  const big = await makeClient().auth.signInWithOtp({
    email: uniqueEmail("bigdata"),
    options: { data: { blob: "x".repeat(40 * 1024) }, emailRedirectTo: url },
  });
  assert.equal(big.error?.name, "AuthApiError");
  assert.equal(big.error.status, 400);
  assert.equal(big.error.code, "validation_failed");
  assert.equal(sql("select count(*) from auth.users where email like 'bigdata-%'"), "0");

  const email = uniqueEmail("metadata");
  const made = await makeClient().auth.signInWithOtp({
    email,
    options: { data: { name: "Owner", note: "y".repeat(3000) }, emailRedirectTo: url },
  });
  assert.equal(made.error, null);
  await sleep(mailInterval);
  const stranger = await makeClient().auth.signInWithOtp({
    email,
    options: { data: { name: "Mallory" }, emailRedirectTo: url },
  });
  assert.equal(stranger.error, null);
  const { code } = await latestMail(email);
  const { data, error } = await makeClient().auth.verifyOtp({ email, token: code, type: "email" });
  assert.equal(error, null);
  assert.deepEqual(data.user.user_metadata, { name: "Owner", note: "y".repeat(3000) });
});

test("one mail per address per interval; a newer mail replaces the older code", async () => {
  const email = uniqueEmail("rate");
  const client = makeClient();
  assert.equal((await client.auth.signInWithOtp({ email, options: { emailRedirectTo: url } })).error, null);
  const second = await client.auth.signInWithOtp({ email, options: { emailRedirectTo: url } });
  assert.equal(second.error?.status, 429);
  assert.equal(second.error?.code, "over_email_send_rate_limit");
  assert.equal((await mailsTo(email)).length, 1);

  const first = await latestMail(email);
  await sleep(mailInterval);
  assert.equal((await client.auth.signInWithOtp({ email, options: { emailRedirectTo: url } })).error, null);
  const old = await client.auth.verifyOtp({ email, token: first.code, type: "email" });
  assert.equal(old.error?.code, "otp_expired");
  const { code } = await latestMail(email);
  assert.equal((await client.auth.verifyOtp({ email, token: code, type: "email" })).error, null);
});

test("one address however its letters are written: ASCII and non-ASCII capitals sign in as the small letters", async () => {
  const tag = randomUUID().slice(0, 6);
  const stored = `émile-${tag}@exämple.com`;
  const T = tag.toUpperCase();
  // [typed when asking for the mail, typed with the code]
  const spellings = [
    [`ÉMILE-${T}@EXÄMPLE.COM`, stored], // every letter a capital
    [`Émile-${tag}@exämple.com`, `Émile-${tag}@exämple.com`], // a non-ASCII capital only
    [`émile-${T}@Exämple.COM`, `ÉmIlE-${tag}@ExÄmPlE.cOm`], // ASCII capitals; mixed
    [stored, ` ÉMILE-${T}@exämple.com  `], // already small; spaces around
  ];
  let userId;
  for (const [i, [asked, typed]] of spellings.entries()) {
    if (i) await sleep(mailInterval);
    const client = makeClient();
    assert.equal(
      (await client.auth.signInWithOtp({ email: asked, options: { emailRedirectTo: url } })).error,
      null,
      asked,
    );
    const { code } = await latestMail(stored);
    const { data, error } = await client.auth.verifyOtp({ email: typed, token: code, type: "email" });
    assert.equal(error, null, `${asked} then ${typed}`);
    assert.equal(data.user.email, stored);
    userId ??= data.user.id;
    assert.equal(data.user.id, userId);
  }
  assert.equal(sql(`select count(*) from auth.users where lower(email) = '${stored}'`), "1");

  // An account stored with a capital before this rule: found by every spelling, not made twice.
  const kept = `Ørjan-${tag}@example.com`;
  const keptId = sql(`insert into auth.users (email) values ('${kept}') returning id`);
  const client = makeClient();
  assert.equal(
    (await client.auth.signInWithOtp({ email: `ørjan-${tag}@example.com`, options: { emailRedirectTo: url } })).error,
    null,
  );
  const { code } = await latestMail(kept);
  const { data, error } = await client.auth.verifyOtp({ email: `ØRJAN-${T}@EXAMPLE.COM`, token: code, type: "email" });
  assert.equal(error, null);
  assert.equal(data.user.id, keptId);
  assert.equal(sql(`select count(*) from auth.users where lower(email) = lower('${kept}')`), "1");
});

test("shouldCreateUser false refuses an unknown address and sends nothing", async () => {
  const email = uniqueEmail("nocreate");
  const r = await makeClient().auth.signInWithOtp({
    email,
    options: { shouldCreateUser: false, emailRedirectTo: url },
  });
  assert.equal(r.error?.code, "otp_disabled");
  assert.equal((await mailsTo(email)).length, 0);
  assert.equal(sql(`select count(*) from auth.users where email = '${email}'`), "0");
});

test("refresh rotates the token; a spent token used again ends the session", async () => {
  const client = makeClient();
  const first = await signInByCode(client, uniqueEmail("refresh"));
  const { data, error } = await client.auth.refreshSession();
  assert.equal(error, null);
  assert.notEqual(data.session.refresh_token, first.refresh_token);
  assert.equal(decodeJwt(data.session.access_token).session_id, decodeJwt(first.access_token).session_id);
  assert.equal((await client.auth.getUser()).data.user.id, first.user.id);

  // The stolen, already-spent token, used after the short window in which a second tab may still use it:
  ageRotations(data.session);
  const thief = makeClient();
  const stolen = await thief.auth.refreshSession({ refresh_token: first.refresh_token });
  assert.equal(stolen.error?.code, "refresh_token_already_used");
  assert.equal(stolen.data.session, null);
  // ... and the whole session is gone, for its owner too.
  const owner = await makeClient().auth.refreshSession({ refresh_token: data.session.refresh_token });
  assert.ok(owner.error);
  const user = await client.auth.getUser(data.session.access_token);
  assert.equal(user.error?.name, "AuthSessionMissingError"); // what the client makes of session_not_found
  const unknown = await makeClient().auth.refreshSession({ refresh_token: "not-a-token" });
  assert.equal(unknown.error?.code, "refresh_token_not_found");
});

test("two refreshes with one token at once: both get a working session, which goes on; after the window reuse ends it", async () => {
  const email = uniqueEmail("twotabs");
  const tab1 = makeClient();
  const first = await signInByCode(tab1, email);
  const tab2 = makeClient();
  // Two tabs holding the same stored session refresh at the same moment.
  const [a, b] = await Promise.all([
    tab1.auth.refreshSession(),
    tab2.auth.refreshSession({ refresh_token: first.refresh_token }),
  ]);
  assert.deepEqual([a.error, b.error], [null, null]);
  const sid = decodeJwt(first.access_token).session_id;
  for (const r of [a, b]) {
    assert.equal(decodeJwt(r.data.session.access_token).session_id, sid, "the same session goes on");
    assert.equal((await makeClient().auth.getUser(r.data.session.access_token)).data.user?.email, email);
  }
  // A retry after a lost reply: the client sends the spent token once more and gets on too.
  const retried = await makeClient().auth.refreshSession({ refresh_token: first.refresh_token });
  assert.equal(retried.error, null);
  // Each new token works once more: the winner's was not spent by the loser.
  for (const r of [a, b, retried]) {
    const next = await makeClient().auth.refreshSession({ refresh_token: r.data.session.refresh_token });
    assert.equal(next.error, null);
  }
  assert.equal((await tab1.auth.getUser()).error, null);
  assert.equal(sql(`select revoked_at is null from auth.sessions where id = '${sid}'`), "t");

  // Past the window the spent token is a copy: refused, and the session ends for every holder.
  ageRotations(first);
  const late = await makeClient().auth.refreshSession({ refresh_token: first.refresh_token });
  assert.equal(late.error?.code, "refresh_token_already_used");
  assert.equal(late.data.session, null);
  assert.equal((await tab1.auth.getUser()).error?.name, "AuthSessionMissingError");
  assert.equal(sql(`select revoked_at is not null from auth.sessions where id = '${sid}'`), "t");
  for (const r of [a, b, retried]) {
    const after = await makeClient().auth.refreshSession({ refresh_token: r.data.session.refresh_token });
    assert.equal(after.error?.code, "session_expired");
  }
});

test("sign-out scopes: others, local and global end exactly the sessions they name", async () => {
  const email = uniqueEmail("scopes");
  const sessions = [];
  for (let i = 0; i < 3; i++) {
    if (i) await sleep(mailInterval);
    const c = makeClient();
    sessions.push({ c, s: await signInByCode(c, email) });
  }
  const alive = async ({ s }) => !(await makeClient().auth.getUser(s.access_token)).error;

  const [a, b, c] = sessions;
  assert.equal((await a.c.auth.signOut({ scope: "others" })).error, null);
  assert.deepEqual([await alive(a), await alive(b), await alive(c)], [true, false, false]);
  assert.ok((await a.c.auth.getSession()).data.session, "others keeps the local session");
  const revokedRefresh = await makeClient().auth.refreshSession({ refresh_token: b.s.refresh_token });
  assert.ok(revokedRefresh.error, "an ended session cannot be refreshed");

  assert.equal((await a.c.auth.signOut({ scope: "local" })).error, null);
  assert.equal(await alive(a), false);
  assert.equal((await a.c.auth.getSession()).data.session, null);

  await sleep(mailInterval);
  const d = makeClient();
  const ds = await signInByCode(d, email);
  await sleep(mailInterval);
  const e = makeClient();
  const es = await signInByCode(e, email);
  assert.equal((await d.auth.signOut()).error, null); // global by default
  assert.deepEqual([await alive({ s: ds }), await alive({ s: es })], [false, false]);
});
