// What the groups tests share: users signed in through the auth API by their mailed code, calls of
// /api as a user, and a group with an invite link made through the procedure.
import assert from "node:assert/strict";
import { SERVER_URL, client, mailsTo, newAddress } from "../support/backend.mjs";
import { poll } from "../support/wait.mjs";

/** A new user, signed in by the code of the sign-in mail, with a profile name. */
export async function newUser(label, name) {
  const email = newAddress(label);
  const anon = client();
  const sent = await anon.auth.signInWithOtp({ email, options: { emailRedirectTo: SERVER_URL } });
  assert.equal(sent.error, null);
  const mail = await poll(`sign-in mail to ${email}`, async () => (await mailsTo(email))[0]);
  const code = String(
    mail.code ||
      String(mail.text)
        .replace(/https?:\/\/\S+/g, " ")
        .match(/(?<!\d)\d{6}(?!\d)/)?.[0],
  );
  const { data, error } = await anon.auth.verifyOtp({ email, token: code, type: "email" });
  assert.equal(error, null);
  const token = data.session.access_token;
  const rest = client(token);
  const userId = data.session.user.id;
  const saved = await rest.from("profiles").update({ name }).eq("id", userId).select("id");
  assert.equal(saved.error, null);
  return { email, token, rest, userId };
}

/** POST to an /api route as the holder of `token` (none: no Authorization header). */
export async function api(path, body, token, base = SERVER_URL) {
  const res = await fetch(`${base}/api${path}`, {
    method: "POST",
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: typeof body === "string" ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {
    // checked by the caller
  }
  return { status: res.status, json, text };
}

/** A group made by `owner` through the procedure, with an invite link id. */
export async function groupWithInvite(owner, name) {
  const id = crypto.randomUUID();
  const made = await owner.rest.rpc("create_group", { p_id: id, p_name: name, p_nickname: "" });
  assert.equal(made.error, null);
  const invite = await owner.rest
    .from("group_invites")
    .insert({ group_id: id, group_name: name, created_by: owner.userId })
    .select()
    .single();
  assert.equal(invite.error, null);
  return { groupId: id, inviteId: invite.data.id };
}
