// A thread of two friends that nothing drops: past the server's 1,000 rows per read the newest and the
// oldest message are both there, and a message committed while the thread's feed is down (its token
// being refreshed, the server restarting) still shows.
// Settings: as chat.e2e.test.mjs, plus what scripts/lib/test-backend.sh exports to restart the server.
import { test } from "node:test";
import assert from "node:assert/strict";
import { SERVER_URL, befriend, sql, startServer, stopServer } from "../support/backend.mjs";
import { STEP_MS } from "../support/wait.mjs";
import { mainLayout, namedPerson, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();

// The page's feed socket passes through here, so a join can be held back to keep a channel down.
async function feedSocket(page) {
  const gate = { holding: false, held: [] };
  gate.release = () => {
    gate.holding = false;
    for (const send of gate.held.splice(0)) send();
  };
  await page.routeWebSocket(/\/realtime\/v1\/websocket/, (ws) => {
    const server = ws.connectToServer();
    ws.onMessage((m) => {
      if (gate.holding && String(m).includes('"phx_join"')) gate.held.push(() => server.send(m));
      else server.send(m);
    });
    server.onMessage((m) => ws.send(m));
  });
  return gate;
}

const newPerson = (label, name) =>
  namedPerson(browser, label, name, async (page) => ({ gate: await feedSocket(page) }));

async function friends() {
  const ann = await newPerson("gap-ann", "Ann");
  const ben = await newPerson("gap-ben", "Ben");
  await befriend(ann, ben);
  const conversation = await ann.rest.rpc("get_or_create_friend_conversation", { p_other: ben.userId });
  assert.equal(conversation.error, null);
  return { ann, ben, conversationId: conversation.data };
}

const thread = (page) => page.locator("[data-message-list]");

async function openThread(page, label) {
  await page.reload();
  await mainLayout(page);
  await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Chat" }).click();
  await page
    .getByRole("region", { name: /Friends|Groups/ })
    .getByRole("button", { name: label })
    .first()
    .click();
  await page.getByRole("heading", { name: label, level: 2 }).waitFor({ timeout: STEP_MS });
}

const say = async (who, conversationId, body) =>
  assert.equal((await who.rest.from("messages").insert({ conversation_id: conversationId, body })).error, null);

test("a thread of 1,005 messages opens with the newest and still holds the oldest", stepTimeout, async () => {
  const { ann, ben, conversationId } = await friends();
  sql(
    `insert into public.messages (conversation_id, sender_id, body, created_at)
     select :'cid', :'uid', 'm-' || lpad(g::text, 4, '0'), now() - (1006 - g) * interval '1 second'
       from generate_series(1, 1005) g`,
    { cid: conversationId, uid: ann.userId },
  );
  await openThread(ben.page, "Ann");
  await thread(ben.page).getByText("m-1005", { exact: true }).waitFor({ timeout: STEP_MS });
  await thread(ben.page).getByText("m-0001", { exact: true }).waitFor({ timeout: STEP_MS });
  assert.equal(await thread(ben.page).locator("[data-message-id]").count(), 1005);
});

async function openLiveThread() {
  const people = await friends();
  await openThread(people.ben.page, "Ann");
  await say(people.ann, people.conversationId, "before anything");
  await thread(people.ben.page).getByText("before anything").waitFor({ timeout: STEP_MS });
  return people;
}

test("a message committed while the token is refreshed appears", stepTimeout, async () => {
  const { ann, ben, conversationId } = await openLiveThread();

  // The token refresh: a join sent meanwhile is held back until the message is committed.
  ben.gate.holding = true;
  const refreshed = ben.page.waitForResponse((r) => r.url().includes("grant_type=refresh_token") && r.ok(), {
    timeout: 60_000,
  });
  await ben.page.evaluate(() => {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i) ?? "";
      if (!/^sb-.*-auth-token$/.test(key)) continue;
      const session = JSON.parse(localStorage.getItem(key) ?? "null");
      session.expires_at = Math.floor(Date.now() / 1000) + 20; // within the client's margin: it refreshes
      localStorage.setItem(key, JSON.stringify(session));
    }
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await refreshed;
  await ben.page.waitForTimeout(500);
  await say(ann, conversationId, "during the refresh");
  await ben.page.waitForTimeout(500);
  ben.gate.release();
  await thread(ben.page).getByText("during the refresh").waitFor({ timeout: STEP_MS });
});

test("a message committed while the server restarts appears", stepTimeout, async () => {
  const { ann, ben, conversationId } = await openLiveThread();
  // The message goes in straight to the database while no server runs.
  await stopServer();
  sql(
    `insert into public.messages (conversation_id, sender_id, body) values (:'cid', :'uid', 'while the server was down')`,
    {
      cid: conversationId,
      uid: ann.userId,
    },
  );
  await startServer(SERVER_URL);
  await thread(ben.page).getByText("while the server was down").waitFor({ timeout: 45_000 });
});
