// The group invite mail on the real server and its local mailbox: the mail names the group (escaped
// in the HTML part) and carries a link that joins; anything but one plain address, a line break in
// any field, and a caller who is not a member are refused and send nothing; the limits per sender and
// per address hold. The notices answer only the parties of what they name.
import { before, test } from "node:test";
import assert from "node:assert/strict";
import { SERVER_URL, mailsTo, newAddress } from "../support/backend.mjs";
import { poll, sleep } from "../support/wait.mjs";
import { api, groupWithInvite, newUser } from "./api-users.mjs";

const NAME = `Tom & <b>Jerry</b> "${Date.now()}"`;
let owner, stranger, group;

before(async () => {
  owner = await newUser("owner", "Ada");
  stranger = await newUser("stranger", "Sam");
  group = await groupWithInvite(owner, NAME);
});

// The general /api limiter allows short bursts; these tests pace their calls below it.
const paced = async (...args) => {
  await sleep(250);
  return api(...args);
};

test("the invite mail arrives with the escaped group name and a link that joins", async () => {
  const guest = newAddress("guest");
  const sent = await paced("/send-group-invite-email", { inviteId: group.inviteId, email: guest }, owner.token);
  assert.equal(sent.status, 200, sent.text);
  assert.deepEqual(sent.json, { ok: true });
  const mail = await poll("the invite mail", async () => (await mailsTo(guest))[0]);
  const link = `${SERVER_URL}/?join=${group.inviteId}`;
  assert.equal(mail.link, link);
  assert.match(mail.subject, /^Ada invited you to join /);
  assert.ok(mail.subject.includes(NAME));
  assert.ok(mail.text.includes(NAME) && mail.text.includes(link), mail.text);
  assert.ok(mail.html.includes("Tom &amp; &lt;b&gt;Jerry&lt;/b&gt; &quot;"), mail.html);
  assert.ok(!mail.html.includes("<b>Jerry"), mail.html);

  // The guest signs up and the link's id joins the group.
  const guestUser = await newUser("guest-user", "Gus");
  const id = new URL(mail.link).searchParams.get("join");
  const found = await guestUser.rest.rpc("get_group_invite", { p_id: id });
  assert.equal(found.data?.[0]?.group_name, NAME);
  const joined = await guestUser.rest.rpc("join_group_by_invite", { p_invite_id: id, p_nickname: "" });
  assert.equal(joined.error, null);
  assert.equal(joined.data, group.groupId);
  const stats = await guestUser.rest.rpc("group_stats", { gid: group.groupId });
  assert.deepEqual(stats.data.map((r) => r.name).sort(), ["Ada", "Gus"]);
});

test("refusals: one plain address, no line breaks anywhere, members only, signed in only", async () => {
  const target = newAddress("refused");
  const cases = [
    [{ inviteId: group.inviteId, email: `${target},other@example.com` }, owner.token, 400],
    [{ inviteId: group.inviteId, email: `${target} other@example.com` }, owner.token, 400],
    [{ inviteId: group.inviteId, email: `Someone <${target}>` }, owner.token, 400],
    [{ inviteId: group.inviteId, email: `${target}\r\nBcc: other@example.com` }, owner.token, 400],
    [{ inviteId: `${group.inviteId}\n`, email: target }, owner.token, 400],
    [{ inviteId: group.inviteId, email: target, note: "hi\r\nBcc: other@example.com" }, owner.token, 400],
    [{ inviteId: group.inviteId, email: [target] }, owner.token, 400],
    [{ inviteId: "not-an-id", email: target }, owner.token, 400],
    [{ inviteId: group.inviteId, email: target }, stranger.token, 404],
    [{ inviteId: crypto.randomUUID(), email: target }, owner.token, 404],
    [{ inviteId: group.inviteId, email: target }, null, 401],
    ["{not json", owner.token, 400],
  ];
  for (const [body, token, status] of cases) {
    const r = await paced("/send-group-invite-email", body, token);
    assert.equal(r.status, status, `${JSON.stringify(body)}: ${r.text}`);
    assert.equal(typeof r.json?.error, "string", r.text);
  }
  // Mail goes out from the outbox a moment later: one queued after the refusals arriving shows that
  // anything queued before it would have arrived too.
  const marker = newAddress("after-refusals");
  await sleep(2500); // the owner's calls above used up the /api allowance; one more comes back
  assert.equal(
    (await paced("/send-group-invite-email", { inviteId: group.inviteId, email: marker }, owner.token)).status,
    200,
  );
  await poll("the mail sent after the refusals", async () => (await mailsTo(marker))[0]);
  await sleep(500);
  assert.deepEqual(await mailsTo(target), []);
  assert.deepEqual(await mailsTo("other@example.com"), []);
});

test("an address the outbox does not take is refused as clearly, and nothing is counted or sent", async () => {
  const sender = await newUser("outbox-refused", "Ola");
  const { inviteId } = await groupWithInvite(sender, "Outbox");
  const address = newAddress("j\u00f6rg");
  const r = await paced("/send-group-invite-email", { inviteId, email: address }, sender.token);
  assert.equal(r.status, 400, r.text);
  assert.equal(typeof r.json?.error, "string");
  const good = newAddress("after-the-refused");
  assert.equal((await paced("/send-group-invite-email", { inviteId, email: good }, sender.token)).status, 200);
  await poll("the mail after the refused one", async () => (await mailsTo(good))[0]);
  assert.deepEqual(await mailsTo(address), []);
});

test("at most 3 mails a day to one address and 10 an hour from one sender", async () => {
  const sender = await newUser("sender", "Sid");
  const { inviteId } = await groupWithInvite(sender, "Limits");
  const address = newAddress("often");
  for (let i = 0; i < 3; i++) {
    const r = await paced("/send-group-invite-email", { inviteId, email: address }, sender.token);
    assert.equal(r.status, 200, r.text);
  }
  const fourth = await paced("/send-group-invite-email", { inviteId, email: address.toUpperCase() }, sender.token);
  assert.equal(fourth.status, 429, fourth.text);
  assert.match(fourth.json.error, /invite mails/);
  // Another sender is held to the same address limit.
  const other = await paced("/send-group-invite-email", { inviteId: group.inviteId, email: address }, owner.token);
  assert.equal(other.status, 429, other.text);
  await poll("the three mails to one address", async () => (await mailsTo(address)).length === 3);

  let tenth = "";
  for (let i = 3; i < 10; i++) {
    const each = newAddress(`each${i}`);
    tenth = each;
    const r = await paced("/send-group-invite-email", { inviteId, email: each }, sender.token);
    assert.equal(r.status, 200, r.text);
  }
  const last = newAddress("eleventh");
  const eleventh = await paced("/send-group-invite-email", { inviteId, email: last }, sender.token);
  assert.equal(eleventh.status, 429, eleventh.text);
  await poll("the tenth mail", async () => (await mailsTo(tenth))[0]);
  await sleep(500);
  assert.deepEqual(await mailsTo(last), []);
  assert.equal((await mailsTo(address)).length, 3);
});

test("the notices answer only the parties of the group or offer they name", async () => {
  const member = await newUser("member", "Mo");
  assert.equal(
    (await member.rest.rpc("join_group_by_invite", { p_invite_id: group.inviteId, p_nickname: "" })).error,
    null,
  );
  const offer = await owner.rest.rpc("request_group_ownership_transfer", {
    p_group_id: group.groupId,
    p_to_user: member.userId,
  });
  assert.equal(offer.error, null);
  const event = { groupId: group.groupId, eventName: "Picnic", eventDate: "2026-05-01" };
  const cases = [
    ["/notify-group-event", event, member.token, 200],
    ["/notify-group-event", event, stranger.token, 404],
    ["/notify-group-event", { ...event, eventName: 7 }, member.token, 400],
    ["/notify-group-event", { ...event, groupId: "x" }, member.token, 400],
    ["/notify-ownership-transfer", { transferId: offer.data, kind: "requested" }, owner.token, 200],
    ["/notify-ownership-transfer", { transferId: offer.data, kind: "accepted" }, member.token, 200],
    ["/notify-ownership-transfer", { transferId: offer.data, kind: "requested" }, stranger.token, 404],
    ["/notify-ownership-transfer", { transferId: offer.data, kind: "stolen" }, owner.token, 400],
  ];
  for (const [path, body, token, status] of cases) {
    const r = await paced(path, body, token);
    assert.equal(r.status, status, `${path} ${JSON.stringify(body)}: ${r.text}`);
    if (status === 200) assert.deepEqual(r.json, { ok: true });
    else assert.equal(typeof r.json?.error, "string");
  }
  // The notices write nothing: the offer's one notification came with the offer itself.
  const { data } = await member.rest.from("notifications").select("kind");
  assert.deepEqual(
    data.map((n) => n.kind),
    ["ownership_requested"],
  );
});
