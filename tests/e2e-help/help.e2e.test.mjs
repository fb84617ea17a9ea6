// Help, Settings and the static pages in Chromium against the real server (see tests/support/).
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { SERVER_URL, newAddress, sql, waitForMail } from "../support/backend.mjs";
import { STEP_MS } from "../support/wait.mjs";
import {
  faceCovers,
  openApp,
  openRememberedScreen,
  passOnboarding,
  restAs,
  signInByCode,
  stepTimeout,
  text,
  useBrowser,
  waitSignedIn,
} from "../support/browser.mjs";
import { pageTitles } from "./page-titles.mjs";

// The server's VANTRY_SUPPORT_ADDRESS, which scripts/test.d/77-e2e-help.sh sets.
const SUPPORT_ADDRESS = process.env.SUPPORT_ADDRESS ?? "";
if (!SUPPORT_ADDRESS) throw new Error("set SUPPORT_ADDRESS");

const { person } = useBrowser();

async function signedInPerson(label) {
  const who = await person();
  const email = newAddress(label);
  await signInByCode(who.page, email);
  await waitSignedIn(who.page);
  await passOnboarding(who.page);
  return { ...who, email, ...(await restAs(who.page)) };
}

test(
  "a ticket sent from Help is stored with the account's address and mailed to support with its id",
  stepTimeout,
  async () => {
    const { page, email, userId } = await signedInPerson("ticket");
    await openRememberedScreen(page, "help");
    const subject = `Streak reset ${randomUUID().slice(0, 8)}`;
    await page.getByPlaceholder("What's up?").fill(`  ${subject}  `);
    await page.getByPlaceholder("Tell us more…").fill("My streak went back to zero overnight.");
    const announced = page.waitForResponse((r) => r.url().endsWith("/api/notify-support-ticket"), { timeout: STEP_MS });
    await page.getByRole("button", { name: "Send" }).click();
    await page.getByText(`Sent — we'll get back to you at ${email}.`).waitFor({ timeout: STEP_MS });
    const reply = await announced;
    assert.equal(reply.status(), 200);
    assert.deepEqual(await reply.json(), { ok: true });

    const row = JSON.parse(
      sql(
        `select row_to_json(t) from (select id, email, subject, message from public.support_tickets where user_id = :'id') t`,
        {
          id: userId,
        },
      ),
    );
    assert.deepEqual([row.email, row.subject, row.message], [email, subject, "My streak went back to zero overnight."]);
    // Queued with the ticket, in its transaction.
    const queued = JSON.parse(
      sql(
        `select row_to_json(m) from (select to_address, subject, body from app_private.mail_outbox
          where subject like '%' || :'id' || '%') m`,
        { id: row.id },
      ),
    );
    assert.deepEqual([queued.to_address, queued.subject], [SUPPORT_ADDRESS, `Support ticket ${row.id}: ${subject}`]);
    for (const part of [row.id, email, subject, "My streak went back to zero overnight."])
      assert.ok(queued.body.includes(part), part);
    // The server's mailer delivers it to the local mailbox.
    const mail = await waitForMail(SUPPORT_ADDRESS, (m) => String(m.subject).includes(row.id));
    assert.equal(mail.subject, `Support ticket ${row.id}: ${subject}`);
    for (const part of [row.id, email, "My streak went back to zero overnight."])
      assert.ok(mail.text.includes(part), part);

    // The closing line leads to the About page of the same origin.
    await page.getByRole("link", { name: "Read about us" }).click();
    await page.waitForURL(`${SERVER_URL}/about.html`, { timeout: STEP_MS });
    assert.equal(await page.title(), pageTitles["/about.html"]);
  },
);

test("unblocking someone in Settings lifts the block, so they find each other again", stepTimeout, async () => {
  const blocker = await signedInPerson("blocker");
  const blocked = await signedInPerson("blocked");
  const stem = randomUUID().slice(0, 8);
  // Both can be found by user name. The blocked person's page is closed first, so its own profile save
  // cannot write the old fields back; the blocker's page reads its profile again when Settings opens.
  await blocked.context.close();
  for (const [who, fields] of [
    [blocked, { name: "Bea Blocked", username: `bea_${stem}`, discoverable: true }],
    [blocker, { username: `ada_${stem}`, discoverable: true }],
  ]) {
    const saved = await who.rest.from("profiles").update(fields).eq("id", who.userId).select();
    assert.equal(saved.error, null);
    assert.equal(saved.data.length, 1);
  }
  const finds = async (who, username) => {
    const { data, error } = await who.rest.rpc("search_users_by_username", { p_query: username });
    assert.equal(error, null);
    return data.some((row) => row.username === username);
  };
  const block = await blocker.rest.rpc("block_user", { p_target: blocked.userId });
  assert.equal(block.error, null);
  assert.deepEqual([await finds(blocked, `ada_${stem}`), await finds(blocker, `bea_${stem}`)], [false, false]);

  const { page } = blocker;
  await openRememberedScreen(page, "settings");
  const card = page.getByRole("region", { name: "Blocked" });
  await card.getByText("Bea Blocked").waitFor({ timeout: STEP_MS });
  const deleted = page.waitForResponse(
    (r) => r.url().includes("/rest/v1/blocked_users") && r.request().method() === "DELETE",
  );
  await card.getByRole("button", { name: "Unblock" }).click();
  await card.getByText("No one's blocked.").waitFor({ timeout: STEP_MS });
  assert.equal((await deleted).status(), 200);

  const pair = { a: blocker.userId, b: blocked.userId };
  assert.equal(sql(`select count(*) from public.blocked_users where blocker_id = :'a'`, pair), "0");
  assert.equal(
    sql(`select app_private.is_blocked_pair(:'a', :'b') or app_private.is_blocked_pair(:'b', :'a')`, pair),
    "f",
  );
  assert.deepEqual([await finds(blocked, `ada_${stem}`), await finds(blocker, `bea_${stem}`)], [true, true]);
  // The list is read again on the next visit, and stays empty.
  await page.reload();
  await card.getByText("No one's blocked.").waitFor({ timeout: STEP_MS });
});

test(
  "each footer link of the sign-in screen opens its page, drawn with fonts from this origin",
  stepTimeout,
  async () => {
    const { page } = await person();
    const elsewhere = [];
    const failed = [];
    page.on("request", (r) => {
      if (!r.url().startsWith(`${SERVER_URL}/`)) elsewhere.push(r.url());
    });
    page.on("requestfailed", (r) => failed.push(r.url()));
    for (const [link, path] of [
      ["Contact support", "/support.html"],
      ["About", "/about.html"],
      ["Terms", "/terms.html"],
      ["Privacy Policy", "/privacy.html"],
    ]) {
      await openApp(page);
      await page.getByRole("link", { name: link, exact: true }).click();
      await page.waitForURL(`${SERVER_URL}${path}`, { timeout: STEP_MS });
      assert.equal(await page.title(), pageTitles[path]);
      const faces = await page.evaluate(async () => {
        await document.fonts.ready;
        return [...document.fonts]
          .filter((f) => f.status === "loaded")
          .map((f) => ({ family: f.family, weight: f.weight, style: f.style }));
      });
      for (const [family, weight] of [
        ["Playfair Display", 800],
        ["Jost", 400],
        ["DM Mono", 400],
      ])
        assert.ok(
          faces.some((face) => faceCovers(face, family, weight)),
          `${path} did not draw with ${family} ${weight}: ${JSON.stringify(faces)}`,
        );

      await page.getByRole("link", { name: "← Back to vantry" }).click();
      await page.waitForURL(`${SERVER_URL}/`, { timeout: STEP_MS });
      await page.getByRole("button", { name: text.sendLink }).waitFor({ timeout: STEP_MS });
    }
    assert.deepEqual(elsewhere, []);
    assert.deepEqual(failed, []);
  },
);

test("the pages link to each other and the download page offers the installer", stepTimeout, async () => {
  const { page } = await person();
  await page.goto(`${SERVER_URL}/about.html`);
  await page.getByRole("link", { name: "Support", exact: true }).first().click();
  await page.waitForURL(`${SERVER_URL}/support.html`, { timeout: STEP_MS });
  await page.getByRole("link", { name: "Terms of Service" }).click();
  await page.waitForURL(`${SERVER_URL}/terms.html`, { timeout: STEP_MS });
  await page.getByRole("link", { name: "Privacy Policy" }).click();
  await page.waitForURL(`${SERVER_URL}/privacy.html`, { timeout: STEP_MS });
  await page.goto(`${SERVER_URL}/download.html`);
  assert.equal(await page.locator("#win-download").getAttribute("href"), "/downloads/vantry-setup.msi");
  const open = page.getByRole("link", { name: "Open", exact: true });
  assert.deepEqual([await open.getAttribute("target"), await open.getAttribute("rel")], ["_blank", "noreferrer"]);
});
