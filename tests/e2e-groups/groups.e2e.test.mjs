// Three people in Chromium against the real server: Ada starts a group and invites Ben by link and
// Cy by mail; both join from their invites; Ben adds an event that tells the others; Ada offers the
// group to Cy, Cy accepts, Ada leaves, and the group lives on with Cy as its owner; the members'
// figures, a cheer and a friend request go through the member cards.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { SERVER_URL, mailsTo, newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import {
  addTaskOnToday,
  mainLayout,
  requestMail,
  restAs,
  stepTimeout,
  text,
  useBrowser,
  waitSignedIn,
} from "../support/browser.mjs";

const browser = useBrowser();
const sql = (query) =>
  execFileSync("psql", [process.env.VANTRY_TEST_DB_URL, "-AtXqc", query], { encoding: "utf8" }).trim();

/** Opens `url`, signs in with the mailed code and passes onboarding under `name`. */
async function arrive(page, url, name) {
  const address = newAddress(name.toLowerCase());
  await page.goto(url);
  const { code } = await requestMail(page, address);
  await page.getByLabel(text.codeField).fill(code);
  await page.getByRole("button", { name: text.signInWithCode }).click();
  await waitSignedIn(page);
  const field = page.getByPlaceholder("Your name");
  await field.waitFor({ timeout: STEP_MS });
  const saved = page.waitForResponse(
    (r) => r.url().includes("/rest/v1/profiles") && r.request().method() !== "GET" && r.ok(),
    {
      timeout: STEP_MS,
    },
  );
  await field.fill(name);
  await field.press("Enter");
  await page.getByText("Skip for now").click();
  await saved;
  await mainLayout(page);
  return { address, ...(await restAs(page)) };
}

const openGroups = (page) =>
  page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Groups" }).click();
const members = (page) => page.getByRole("region", { name: "Members" });
const memberRow = (page, userId) => members(page).locator(`li[data-member="${userId}"]`);

async function joinFromHandedInvite(page, groupName) {
  await page.getByText(`You've been invited to join ${groupName}.`).waitFor({ timeout: STEP_MS });
  await page.getByRole("button", { name: "Join group" }).click();
  await members(page).getByText("3 members").or(members(page).getByText("2 members")).waitFor({ timeout: STEP_MS });
}

test("three people share a group that outlives its creator", stepTimeout, async () => {
  const ada = await browser.person();
  const ben = await browser.person();
  const cy = await browser.person();
  for (const p of [ada, ben, cy]) p.page.on("dialog", (d) => d.accept());

  // Ada starts the group and makes an invite link.
  const a = await arrive(ada.page, `${SERVER_URL}/`, "Ada");
  await openGroups(ada.page);
  await ada.page.getByText("Start a Group").waitFor({ timeout: STEP_MS });
  await ada.page.getByRole("button", { name: "Create a group" }).click();
  await ada.page.getByPlaceholder("e.g. The Household").fill("The Household");
  await ada.page.getByRole("button", { name: "Create", exact: true }).click();
  await members(ada.page).getByText("1 member", { exact: true }).waitFor({ timeout: STEP_MS });
  await ada.page.getByRole("button", { name: "Create invite link" }).click();
  const link = await ada.page.getByLabel("Invite link").inputValue();
  assert.match(link, new RegExp(`^${SERVER_URL}/\\?join=[0-9a-f-]{36}$`));

  // Cy is invited by mail; the mail's link is the same invite.
  const cyAddress = newAddress("cy-invited");
  await ada.page.getByLabel("Invite by e-mail").fill(cyAddress);
  await ada.page.getByRole("button", { name: "Send" }).click();
  await ada.page.getByText("Invite sent.").waitFor({ timeout: STEP_MS });
  const invite = await poll("the invite mail", async () => (await mailsTo(cyAddress))[0]);
  assert.equal(invite.link, link);

  // Ben opens the link, signs up and joins; Cy does the same from the mail.
  const b = await arrive(ben.page, link, "Ben");
  await joinFromHandedInvite(ben.page, "The Household");
  const c = await arrive(cy.page, invite.link, "Cy");
  await joinFromHandedInvite(cy.page, "The Household");
  await members(cy.page).getByText("3 members").waitFor({ timeout: STEP_MS });

  // Cy completes a task today; the figures show in the group.
  await cy.page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Today" }).click();
  await addTaskOnToday(cy.page, "Stretch");
  await cy.page.getByRole("button", { name: "Mark Stretch done" }).click();
  await cy.page.getByRole("button", { name: "Mark Stretch not done" }).waitFor({ timeout: STEP_MS });
  await poll(
    "Cy's completion stored",
    async () =>
      sql(`select count(*) from tasks where user_id = '${c.userId}' and cardinality(completed_dates) = 1`) === "1",
  );

  // Ben adds an event; it shows in his calendar and tells Ada and Cy.
  await ben.page.getByRole("button", { name: "Add event — notifies the group" }).click();
  await ben.page.getByPlaceholder("Event name").fill("Picnic");
  await ben.page.getByLabel("Event date").fill("2026-05-01");
  await ben.page.getByRole("button", { name: "Add", exact: true }).click();
  await ben.page.getByRole("region", { name: "Calendar" }).getByText("Picnic").waitFor({ timeout: STEP_MS });
  await poll(
    "the event notifications",
    async () =>
      sql(`select string_agg(user_id::text, ',' order by user_id) from notifications where kind = 'group_event'`) ===
      [a.userId, c.userId].sort().join(","),
  );

  // Ben sees Cy's figures on her row and her card, and cheers her from the card.
  await ben.page.reload();
  await memberRow(ben.page, c.userId).getByText("1 this week").waitFor({ timeout: STEP_MS });
  await memberRow(ben.page, c.userId).getByText("Active today").waitFor({ timeout: STEP_MS });
  await memberRow(ben.page, c.userId).getByRole("button", { name: /Cy/ }).click();
  const card = ben.page.getByRole("dialog", { name: "Member Profile" });
  await card.getByText("1 this week · active today · 1 tasks done total").waitFor({ timeout: STEP_MS });
  await card.getByText("No badges shown").waitFor({ timeout: STEP_MS });
  await card.getByRole("button", { name: "Cheer" }).click();
  await card.getByRole("button", { name: "Cheered" }).waitFor({ timeout: STEP_MS });
  // The card's friend request reaches Cy, and its notice is answered.
  const notice = ben.page.waitForResponse((r) => r.url().endsWith("/api/notify-friend-request"), { timeout: STEP_MS });
  await card.getByRole("button", { name: "Add friend" }).click();
  await card.getByRole("button", { name: "Request sent" }).waitFor({ timeout: STEP_MS });
  assert.equal((await notice).status(), 200);
  const requests = await c.rest.rpc("incoming_friend_requests");
  assert.deepEqual(
    requests.data?.map((r) => r.name),
    ["Ben"],
  );
  await card.getByRole("button", { name: "Close" }).click();
  await memberRow(ben.page, c.userId).getByRole("button", { name: "Cheered" }).waitFor({ timeout: STEP_MS });
  await poll(
    "the cheer stored",
    async () =>
      sql(`select count(*) from group_cheers where from_user = '${b.userId}' and to_user = '${c.userId}'`) === "1",
  );

  // Ada offers the group to Cy; only then may Cy accept.
  await ada.page.reload();
  await memberRow(ada.page, c.userId).getByTitle("Make owner").click();
  await members(ada.page).getByText("Ownership offer to Cy pending acceptance.").waitFor({ timeout: STEP_MS });
  assert.equal(await members(ada.page).getByTitle("Make owner").count(), 0);
  await cy.page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Groups" }).click();
  await cy.page.reload();
  await cy.page.getByText("You've been offered ownership of").waitFor({ timeout: STEP_MS });
  await cy.page.getByRole("button", { name: "Accept" }).click();
  await members(cy.page).getByTitle("Make owner").first().waitFor({ timeout: STEP_MS });

  // Ada leaves; the group goes on with Cy as its owner and Ben still in it.
  await ada.page.reload();
  await ada.page.getByRole("button", { name: "Leave The Household" }).click();
  await ada.page.getByRole("region", { name: "Example group" }).waitFor({ timeout: STEP_MS });
  await cy.page.reload();
  await members(cy.page).getByText("2 members").waitFor({ timeout: STEP_MS });
  assert.equal(await memberRow(cy.page, b.userId).getByTitle("Remove from group").count(), 1);
  await ben.page.reload();
  await members(ben.page).getByText("2 members").waitFor({ timeout: STEP_MS });
  assert.equal(await members(ben.page).getByTitle("Make owner").count(), 0);
  assert.equal(sql(`select created_by::text from groups where name = 'The Household'`), c.userId);
  assert.equal(
    sql(`select kind from notifications where user_id = '${a.userId}' and kind like 'ownership%'`),
    "ownership_accepted",
  );

  for (const p of [ada, ben, cy]) await p.context.close();
});
