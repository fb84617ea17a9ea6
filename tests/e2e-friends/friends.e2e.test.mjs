// Friends in the built page on the real server, with three people in their own browser contexts:
// Ann finds Ben by user name and asks, Ben accepts on the friends screen, each opens the other's
// friend card and Ben opens Ann's public list from her public card; Cat redeems Ann's invite link;
// then Ben blocks Ann, after which Ann finds nothing and her request does nothing.
// Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY (see tests/support/backend.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { SERVER_URL, newAddress } from "../support/backend.mjs";
import { STEP_MS } from "../support/wait.mjs";
import {
  mainLayout,
  onboardToMain,
  passOnboarding,
  requestMail,
  restAs,
  stepTimeout,
  text,
  useBrowser,
  waitSignedIn,
} from "../support/browser.mjs";

const browser = useBrowser();

/** The profile fields the profile screen would store, written as the user; the page then reloads them. */
async function setProfile(page, fields) {
  const { rest, userId } = await restAs(page);
  const { error } = await rest.from("profiles").update(fields).eq("id", userId);
  assert.equal(error, null);
  await page.reload();
  await mainLayout(page);
  return { rest, userId };
}

async function newPerson(label) {
  const who = await browser.person();
  await onboardToMain(who.page, newAddress(label));
  return who;
}

async function openFriends(page) {
  await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Friends" }).click();
  await page.getByRole("heading", { name: "Friends", level: 1 }).waitFor({ timeout: STEP_MS });
}

const friendsCard = (page) => page.getByRole("region", { name: "Your Friends" });

async function search(page, query) {
  await page.getByPlaceholder("Search a username…").fill(query);
}

/** Accepts the browser's confirmation once, for the next question. */
const acceptNextConfirm = (page) => page.once("dialog", (dialog) => void dialog.accept());

test("find, ask, accept, see each other's cards and a public list; an invite link; a block", stepTimeout, async () => {
  const stem = randomUUID().slice(0, 6);
  const ann = await newPerson("ann");
  const ben = await newPerson("ben");
  const annAs = await setProfile(ann.page, {
    name: "Ann",
    username: `ann_${stem}`,
    discoverable: true,
    public_lists: [{ type: "category", key: "Workout" }],
  });
  const benAs = await setProfile(ben.page, { name: "Ben", username: `ben_${stem}`, discoverable: true });
  // Ann's tasks: one in her public kind, one in a kind she keeps to herself.
  const today = new Date().toISOString().slice(0, 10);
  const task = (name, category) => ({
    id: randomUUID(),
    user_id: annAs.userId,
    name,
    category,
    urgency: "Medium",
    frequency: "One-time",
    start_date: today,
    completed_dates: [],
  });
  const stored = await annAs.rest.from("tasks").insert([task("Morning run", "Workout"), task("Secret plan", "Home")]);
  assert.equal(stored.error, null);

  // Ann finds Ben and sends a request from his public card; the notice goes to the application server.
  await openFriends(ann.page);
  await search(ann.page, `BEN_${stem}`);
  await ann.page.getByRole("button", { name: new RegExp(`@ben_${stem}`) }).click();
  const benCard = ann.page.getByRole("dialog", { name: "Public profile" });
  await benCard.getByText("Ben", { exact: true }).waitFor({ timeout: STEP_MS });
  await benCard.getByText(`@ben_${stem}`).waitFor({ timeout: STEP_MS });
  const noticed = ann.page.waitForResponse((r) => r.url().endsWith("/api/notify-friend-request"), { timeout: STEP_MS });
  await benCard.getByRole("button", { name: "Add friend" }).click();
  await benCard.getByRole("button", { name: "Request sent" }).waitFor({ timeout: STEP_MS });
  const notice = await noticed;
  assert.equal(notice.status(), 200);
  assert.equal(JSON.parse(notice.request().postData() ?? "{}").kind, "requested");
  await benCard.getByRole("button", { name: "Close" }).click();

  // Ben answers on his friends screen.
  await openFriends(ben.page);
  const request = ben.page.getByRole("region", { name: "Friend request" });
  await request.getByText("wants to be friends.").waitFor({ timeout: STEP_MS });
  assert.match(await request.textContent(), /Ann wants to be friends\./);
  await request.getByRole("button", { name: "Accept" }).click();
  await friendsCard(ben.page).getByRole("button", { name: "Ann" }).waitFor({ timeout: STEP_MS });
  assert.equal(await request.count(), 0);

  // Each opens the other's friend card.
  await ann.page.reload();
  await ann.page.getByRole("heading", { name: "Friends", level: 1 }).waitFor({ timeout: STEP_MS });
  await friendsCard(ann.page).getByRole("button", { name: "Ben" }).click();
  const annSeesBen = ann.page.getByRole("dialog", { name: "Friend" });
  await annSeesBen.getByText("Ben", { exact: true }).waitFor({ timeout: STEP_MS });
  await annSeesBen.getByText(/^Member since /).waitFor({ timeout: STEP_MS });
  await annSeesBen.getByRole("button", { name: "Close" }).click();
  await friendsCard(ben.page).getByRole("button", { name: "Ann" }).click();
  const benSeesAnn = ben.page.getByRole("dialog", { name: "Friend" });
  await benSeesAnn.getByText("Ann", { exact: true }).waitFor({ timeout: STEP_MS });
  await benSeesAnn.getByRole("button", { name: "Close" }).click();

  // Ben opens Ann's public list from her public card.
  await search(ben.page, `ann_${stem}`);
  await ben.page.getByRole("button", { name: new RegExp(`@ann_${stem}`) }).click();
  const annCard = ben.page.getByRole("dialog", { name: "Public profile" });
  await annCard.getByText("Public Lists").waitFor({ timeout: STEP_MS });
  await annCard.getByRole("button", { name: "Workout" }).click();
  await ben.page.getByRole("heading", { name: "Workout", level: 1 }).waitFor({ timeout: STEP_MS });
  await ben.page.getByText("Public list · Ann").waitFor({ timeout: STEP_MS });
  await ben.page.locator('[data-item="Morning run"]').waitFor({ timeout: STEP_MS });
  assert.equal(await ben.page.locator('[data-item="Secret plan"]').count(), 0);
  assert.equal(await ben.page.getByRole("button", { name: /Complete Morning run/ }).count(), 0, "just a look");

  // Cat opens Ann's invite link before signing in, and sends the request from the banner.
  await openFriends(ann.page);
  await ann.page.getByRole("button", { name: "Create invite link" }).click();
  const link = await ann.page.getByLabel("Invite link").inputValue();
  assert.match(link, new RegExp(`^${SERVER_URL}/\\?friendjoin=[0-9a-f-]{36}$`));
  const cat = await browser.person();
  await cat.page.goto(link);
  const { code } = await requestMail(cat.page, newAddress("cat"));
  await cat.page.getByLabel(text.codeField).fill(code);
  await cat.page.getByRole("button", { name: text.signInWithCode }).click();
  await waitSignedIn(cat.page);
  await passOnboarding(cat.page);
  const banner = cat.page.getByRole("region", { name: "Friend invite" });
  await banner.getByText("Send a friend request to").waitFor({ timeout: STEP_MS });
  assert.match(await banner.textContent(), /Send a friend request to Ann\?/);
  await banner.getByRole("button", { name: "Send request" }).click();
  await cat.page.getByText("Pending: Ann").waitFor({ timeout: STEP_MS });
  await ann.page.reload();
  const catRequest = ann.page.getByRole("region", { name: "Friend request" });
  await catRequest.getByRole("button", { name: "Accept" }).click();
  await friendsCard(ann.page).getByRole("button", { name: "Ada" }).waitFor({ timeout: STEP_MS });
  await friendsCard(ann.page).getByRole("button", { name: "Ben" }).waitFor({ timeout: STEP_MS });
  await cat.page.reload();
  await friendsCard(cat.page).getByRole("button", { name: "Ann" }).waitFor({ timeout: STEP_MS });

  // Ben blocks Ann from her friend card: she is gone for him, and he is out of her reach, silently.
  await openFriends(ben.page);
  await friendsCard(ben.page).getByRole("button", { name: "Ann" }).click();
  const card = ben.page.getByRole("dialog", { name: "Friend" });
  acceptNextConfirm(ben.page);
  await card.getByRole("button", { name: "Block" }).click();
  await card.waitFor({ state: "detached", timeout: STEP_MS });
  await friendsCard(ben.page).getByText("No friends yet — send an invite link above.").waitFor({ timeout: STEP_MS });
  const benNotesBefore = (await benAs.rest.from("notifications").select("id")).data.length;

  await ann.page.reload();
  await friendsCard(ann.page).getByRole("button", { name: "Ada" }).waitFor({ timeout: STEP_MS });
  assert.equal(await friendsCard(ann.page).getByRole("button", { name: "Ben" }).count(), 0);
  await search(ann.page, `ben_${stem}`);
  await ann.page.getByText("No one found.").waitFor({ timeout: STEP_MS });
  const again = await annAs.rest.rpc("send_friend_request", { p_target: benAs.userId });
  assert.deepEqual({ data: again.data, error: again.error }, { data: null, error: null });
  assert.deepEqual((await benAs.rest.rpc("incoming_friend_requests")).data, []);
  assert.equal((await benAs.rest.from("notifications").select("id")).data.length, benNotesBefore);
  const profile = await annAs.rest.rpc("public_profile", { p_user_id: benAs.userId });
  assert.deepEqual(profile.data, []);

  for (const who of [ann, ben, cat]) await who.context.close();
});
