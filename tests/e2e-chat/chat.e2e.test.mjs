// Chat in the built page on the real server, two friends in their own browser contexts: text, an edit,
// a delete, a sticker, a picture (still shown after a reload) and a list invite accepted from the
// thread; text typed in one conversation never goes to another.
// Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY (see tests/support/backend.mjs).
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { befriend } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { mainLayout, namedPerson, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();

// A 2×2 PNG.
const png = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGM4kWIERAwQCgAorgV5QuEn7gAAAABJRU5ErkJggg==",
  "base64",
);

const newPerson = (label, name) => namedPerson(browser, label, name);

async function openChat(page) {
  await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Chat" }).click();
  await page.getByRole("heading", { name: "Chat", level: 1 }).waitFor({ timeout: STEP_MS });
}

async function openConversation(page, label) {
  await page
    .getByRole("region", { name: /Friends|Groups/ })
    .getByRole("button", { name: label })
    .first()
    .click();
  await page.getByRole("heading", { name: label, level: 2 }).waitFor({ timeout: STEP_MS });
}

// Each of the two (named Ann and Ben) with the page loaded again and their conversation open.
async function openEachOther(ann, ben) {
  for (const [who, other] of [
    [ann, "Ben"],
    [ben, "Ann"],
  ]) {
    await who.page.reload();
    await mainLayout(who.page);
    await openChat(who.page);
    await openConversation(who.page, other);
  }
}

const thread = (page) => page.locator("[data-message-list]");

async function send(page, text) {
  await page.getByLabel("Message", { exact: true }).fill(text);
  await page.getByLabel("Message", { exact: true }).press("Enter");
}

test("two friends chat with every kind of message; typed text stays in its conversation", stepTimeout, async () => {
  const ann = await newPerson("chat-ann", "Ann");
  const ben = await newPerson("chat-ben", "Ben");
  await befriend(ann, ben);
  assert.equal((await ann.rest.rpc("create_group", { p_id: randomUUID(), p_name: "Ann's crew" })).error, null);

  await openEachOther(ann, ben);

  // Text, then its edit, arrive at the other side through the feed.
  await send(ann.page, "hello ben");
  await thread(ben.page).getByText("hello ben").waitFor({ timeout: STEP_MS });
  const mine = thread(ann.page).locator("[data-message-id]").filter({ hasText: "hello ben" });
  await mine.hover();
  await mine.getByRole("button", { name: "Edit" }).click();
  await ann.page.getByLabel("Edit message").fill("hello, Ben");
  await ann.page.getByLabel("Edit message").press("Enter");
  await thread(ben.page).getByText("hello, Ben").waitFor({ timeout: STEP_MS });
  await thread(ben.page).getByText("(edited)").waitFor({ timeout: STEP_MS });

  // A deleted message leaves both threads.
  await send(ann.page, "oops, wrong chat");
  await thread(ben.page).getByText("oops, wrong chat").waitFor({ timeout: STEP_MS });
  const oops = thread(ann.page).locator("[data-message-id]").filter({ hasText: "oops, wrong chat" });
  await oops.hover();
  ann.page.once("dialog", (d) => void d.accept());
  await oops.getByRole("button", { name: "Delete" }).click();
  await thread(ben.page).getByText("oops, wrong chat").waitFor({ state: "detached", timeout: STEP_MS });

  // A sticker, and a picture that is still there after a reload.
  await ann.page.getByRole("button", { name: "Stickers" }).click();
  await ann.page.getByRole("button", { name: "Sticker \u2728" }).click();
  await thread(ben.page).getByText("\u2728", { exact: true }).waitFor({ timeout: STEP_MS });
  await ann.page
    .getByTestId("attachment-input")
    .setInputFiles({ name: "Summit photo.png", mimeType: "image/png", buffer: png });
  const preview = ann.page.getByRole("region", { name: "Send This File?" });
  await preview.getByRole("img", { name: "Summit photo.png" }).waitFor({ timeout: STEP_MS });
  await preview.getByRole("button", { name: "Send" }).click();
  await thread(ben.page).getByRole("img", { name: "Summit photo.png" }).waitFor({ timeout: STEP_MS });
  await ben.page.reload();
  await mainLayout(ben.page);
  await openChat(ben.page);
  await openConversation(ben.page, "Ann");
  const picture = thread(ben.page).getByRole("img", { name: "Summit photo.png" });
  await picture.waitFor({ timeout: STEP_MS });
  await poll("the picture loads from storage", () => picture.evaluate((img) => img.complete && img.naturalWidth === 2));
  await thread(ben.page).getByText("hello, Ben").waitFor({ timeout: STEP_MS });

  // A list shared into the chat, accepted by Ben from the thread.
  await ann.page.getByRole("button", { name: "Share a list" }).click();
  const panel = ann.page.getByRole("region", { name: "Share A List In This Chat" });
  await panel.getByRole("button", { name: "Workout", exact: true }).click();
  await panel.getByRole("button", { name: "Can edit" }).click();
  await panel.getByRole("button", { name: "Send" }).click();
  await thread(ben.page).getByRole("button", { name: 'Shared "Workout" (can edit)' }).click();
  const invite = ben.page.getByRole("region", { name: "List invite" });
  await invite.getByRole("button", { name: "Accept" }).click();
  await poll("Ben's share of Ann's Workout list", async () => {
    const { data } = await ben.rest
      .from("list_shares")
      .select("owner_id, list_key, permission")
      .eq("shared_with_id", ben.userId);
    return (
      data?.length === 1 &&
      data[0].owner_id === ann.userId &&
      data[0].list_key === "Workout" &&
      data[0].permission === "edit"
    );
  });

  // Text typed for Ben does not follow into the group's conversation, nor is it sent anywhere.
  await ann.page.getByLabel("Message", { exact: true }).fill("draft for Ben");
  await openConversation(ann.page, "Ann's crew");
  assert.equal(await ann.page.getByLabel("Message", { exact: true }).inputValue(), "");
  await send(ann.page, "hi crew");
  await thread(ann.page).getByText("hi crew").waitFor({ timeout: STEP_MS });
  const { data: sent } = await ann.rest.from("messages").select("body").eq("sender_id", ann.userId);
  assert.ok(!sent.some((m) => m.body.includes("draft")), "the draft was never sent");
  assert.equal(sent.filter((m) => m.body === "hi crew").length, 1);
});

test(
  "a message that arrives in the thread on screen is read in the bell; one sent while the thread is closed stays unread",
  stepTimeout,
  async () => {
    const ann = await newPerson("bell-ann", "Ann");
    const ben = await newPerson("bell-ben", "Ben");
    await befriend(ann, ben);
    await openEachOther(ann, ben);
    const noticeOf = async (body) => {
      const { data: sent } = await ann.rest.from("messages").select("id").eq("sender_id", ann.userId).eq("body", body);
      if (sent?.length !== 1) return null;
      const { data } = await ben.rest.from("notifications").select("read").eq("dedupe_key", `message:${sent[0].id}`);
      return data?.length === 1 ? data[0] : null;
    };

    await send(ann.page, "seen at once");
    await thread(ben.page).getByText("seen at once").waitFor({ timeout: STEP_MS });
    await poll(
      "the notice of the message Ben saw arrive is read",
      async () => (await noticeOf("seen at once"))?.read === true,
    );

    // Ben leaves the thread: what comes now waits in the bell.
    await ben.page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Today" }).click();
    await send(ann.page, "while away");
    await thread(ann.page).getByText("while away").waitFor({ timeout: STEP_MS });
    await poll("the notice of the message sent while away exists", async () => (await noticeOf("while away")) !== null);
    await ben.page.waitForTimeout(500);
    assert.equal((await noticeOf("while away")).read, false);
    await ben.page.locator('button[aria-label="Notifications"]:visible').click();
    await ben.page.locator("[data-notification-panel]").getByText("while away").waitFor({ timeout: STEP_MS });
  },
);
