// A sticker draws as a colour emoji inside the window, not as an empty box: a friend's sticker in the
// conversation, judged by the colourful pixels where it sits. Where the Chat button, the conversation
// and the sticker are is measured on the same page in Chromium at the window's size, which must draw
// the sticker in colour too. Settings as for tests/support/window.mjs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { befriend, client, expectMail, newAddress } from "../support/backend.mjs";
import { STEP_MS, sleep } from "../support/wait.mjs";
import { CHROMIUM, chromiumFlags, onboardToMain } from "../support/browser.mjs";
import {
  WAIT_MS,
  background,
  centre,
  differing,
  findWindow,
  launch,
  pixel,
  report,
  share,
  signInInWindow,
  useDisplay,
  viewport,
  waitForScreen,
  xdotool,
} from "../support/window.mjs";
import { decodePng } from "../support/png.mjs";

useDisplay();

const fire = "\u{1F525}";
// The test server sends one sign-in mail per address a second (VANTRY_MAIL_INTERVAL=1).
const MAIL_INTERVAL_MS = 1000;

/** A user signed in through the backend, with a name, as the app would leave one after onboarding. */
async function person(label, name) {
  const email = newAddress(label);
  const anon = client();
  const { code } = await expectMail(email, async () => {
    const { error } = await anon.auth.signInWithOtp({ email });
    assert.equal(error, null, error?.message);
  });
  const { data, error } = await anon.auth.verifyOtp({ email, token: code, type: "email" });
  assert.equal(error, null, error?.message);
  const rest = client(data.session.access_token);
  const named = await rest.from("profiles").update({ name }).eq("id", data.user.id).select("id");
  assert.equal(named.error, null, named.error?.message);
  return { email, rest, userId: data.user.id, mailedAt: Date.now() };
}

/** Waits until `who` may be mailed again, so the page's or window's own sign-in mail is not refused. */
const mailAgain = (who) => sleep(Math.max(0, who.mailedAt + MAIL_INTERVAL_MS + 250 - Date.now()));

/** `me` and a new friend named Ben, who has sent `me` a fire sticker. */
async function friendWithSticker(me) {
  const ben = await person("sticker-ben", "Ben");
  await befriend(ben, me);
  const conversation = await ben.rest.rpc("get_or_create_friend_conversation", { p_other: me.userId });
  assert.equal(conversation.error, null, conversation.error?.message);
  const sent = await ben.rest.from("messages").insert({
    conversation_id: conversation.data,
    sender_id: ben.userId,
    kind: "sticker",
    sticker_id: fire,
    body: fire,
  });
  assert.equal(sent.error, null, sent.error?.message);
}

/** Pixels of a box in strong colour: an emoji's ink. The theme's own colours and a glyph's empty box are all far greyer. */
function colourful(at, box) {
  let n = 0;
  for (let y = Math.max(0, Math.floor(box.y)); y < Math.ceil(box.y + box.height); y++)
    for (let x = Math.max(0, Math.floor(box.x)); x < Math.ceil(box.x + box.width); x++) {
      const c = at(x, y);
      const [r, g, b] = [c >> 16, (c >> 8) & 255, c & 255];
      if (Math.max(r, g, b) - Math.min(r, g, b) > 120) n++;
    }
  return n;
}
// A 36 px fire shows some hundreds of such pixels; a handful could be stray anti-aliasing.
const INKED = 100;

async function measureInChromium() {
  const me = await person("sticker-measure", "Ada");
  await friendWithSticker(me);
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: chromiumFlags, headless: true });
  try {
    const page = await (await browser.newContext({ viewport })).newPage();
    await mailAgain(me);
    await onboardToMain(page, me.email);
    const chat = page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Chat" });
    const chatBox = await chat.boundingBox();
    await chat.click();
    const ben = page.getByRole("region", { name: "Friends" }).getByRole("button", { name: "Ben" }).first();
    await ben.waitFor({ timeout: STEP_MS });
    const benBox = await ben.boundingBox();
    await ben.click();
    const sticker = page.locator("[data-message-list]").getByText(fire, { exact: true });
    await sticker.waitFor({ timeout: STEP_MS });
    await page.mouse.move(0, 0);
    const stickerBox = await sticker.boundingBox();
    for (const box of [chatBox, benBox, stickerBox])
      assert.ok(box && box.y + box.height <= viewport.height, "a control lies outside the window's first screen");
    const png = decodePng(await page.screenshot());
    const ink = colourful((x, y) => {
      const [r, g, b] = png.pixel(x, y);
      return (r << 16) | (g << 8) | b;
    }, stickerBox);
    assert.ok(
      ink >= INKED,
      `Chromium draws the sticker with ${ink} coloured pixels: is a colour emoji font installed?`,
    );
    return { chatBox, benBox, stickerBox };
  } finally {
    await browser.close();
  }
}

test("a sticker in a conversation draws as a colour emoji inside the window", { timeout: 10 * WAIT_MS }, async (t) => {
  t.after(() => {
    if (!t.passed) report();
  });
  const where = await measureInChromium();
  const me = await person("sticker-window", "Ada");
  await friendWithSticker(me);

  launch();
  const window = await findWindow();
  await mailAgain(me);
  await signInInWindow(window, me.email);
  // Today fills the window: its side bar covers the band the card screens leave as background.
  const today = await waitForScreen(
    window,
    "today",
    (img) => share(img, 0, Math.floor(img.width / 6), background) < 0.5,
  );

  xdotool("mousemove", "--window", window, ...centre(where.chatBox), "click", "1");
  const chat = await waitForScreen(window, "chat", (img) => differing(img, today) > 20000);
  xdotool("mousemove", "--window", window, ...centre(where.benBox), "click", "1");
  xdotool("mousemove", "--window", window, "0", "0");
  let ink = 0;
  try {
    await waitForScreen(window, "the sticker drawn", (img) => {
      ink = colourful((x, y) => pixel(img, x, y), where.stickerBox);
      return differing(img, chat) > 2000 && ink >= INKED;
    });
  } catch {
    assert.fail(
      `the window draws the sticker with ${ink} coloured pixels (an empty box?): is a colour emoji font installed?`,
    );
  }
});
