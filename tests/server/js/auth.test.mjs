// Sign-in by link and by code, refresh rotation, the user, and the three sign-out scopes, all through
// the real client library.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  url, makeClient, uniqueEmail, latestMail, mailsFor, signInByCode, decodeJwt, sql, sleep, mailInterval,
} from "./helpers.mjs";

function fragmentOf(location) {
  return Object.fromEntries(new URLSearchParams(location.slice(location.indexOf("#") + 1)));
}

test("sign-in by link: a new address gets a user, the link lands on the redirect with a session, once", async () => {
  const client = makeClient();
  const email = uniqueEmail("link");
  const redirect = `${url}/welcome?x=1`;
  const sent = await client.auth.signInWithOtp({ email: `  ${email.toUpperCase()} `, options: { emailRedirectTo: redirect } });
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

  const { data, error } = await client.auth.setSession({ access_token: f.access_token, refresh_token: f.refresh_token });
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

test("wrong codes are limited: after five the mailed code is burnt", async () => {
  const email = uniqueEmail("guess");
  const client = makeClient();
  await client.auth.signInWithOtp({ email, options: { emailRedirectTo: url } });
  const { code } = await latestMail(email);
  const wrong = code === "000000" ? "111111" : "000000";
  for (let i = 0; i < 5; i++) {
    const r = await client.auth.verifyOtp({ email, token: wrong, type: "email" });
    assert.equal(r.error?.code, "otp_expired");
  }
  const right = await client.auth.verifyOtp({ email, token: code, type: "email" });
  assert.equal(right.error?.code, "otp_expired");
  assert.equal(right.data.session, null);
});

test("one mail per address per interval; a newer mail replaces the older code", async () => {
  const email = uniqueEmail("rate");
  const client = makeClient();
  assert.equal((await client.auth.signInWithOtp({ email, options: { emailRedirectTo: url } })).error, null);
  const second = await client.auth.signInWithOtp({ email, options: { emailRedirectTo: url } });
  assert.equal(second.error?.status, 429);
  assert.equal(second.error?.code, "over_email_send_rate_limit");
  assert.equal((await mailsFor(email)).length, 1);

  const first = await latestMail(email);
  await sleep(mailInterval);
  assert.equal((await client.auth.signInWithOtp({ email, options: { emailRedirectTo: url } })).error, null);
  const old = await client.auth.verifyOtp({ email, token: first.code, type: "email" });
  assert.equal(old.error?.code, "otp_expired");
  const { code } = await latestMail(email);
  assert.equal((await client.auth.verifyOtp({ email, token: code, type: "email" })).error, null);
});

test("shouldCreateUser false refuses an unknown address and sends nothing", async () => {
  const email = uniqueEmail("nocreate");
  const r = await makeClient().auth.signInWithOtp({ email, options: { shouldCreateUser: false, emailRedirectTo: url } });
  assert.equal(r.error?.code, "otp_disabled");
  assert.equal((await mailsFor(email)).length, 0);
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

  // The stolen, already-spent token:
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
  const d = makeClient(); const ds = await signInByCode(d, email);
  await sleep(mailInterval);
  const e = makeClient(); const es = await signInByCode(e, email);
  assert.equal((await d.auth.signOut()).error, null); // global by default
  assert.deepEqual([await alive({ s: ds }), await alive({ s: es })], [false, false]);
});
