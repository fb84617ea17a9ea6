// The bell, the panel and push in Chromium against the real server. The browser's own push service
// cannot be reached from here, so the page's push manager hands out a subscription of the local
// receiver instead; everything else is real: the service worker registers, the row is stored, the
// server pushes to the receiver, and the receiver's decrypted message is delivered to the page's
// service worker, which shows it. Run by scripts/test.d/72-notifications.sh.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { SERVER_URL, newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { onboardToMain, restAs, signOutInApp, stepTimeout, useBrowser } from "../support/browser.mjs";
import { startReceiver } from "./receiver.mjs";

const dbUrl = process.env.VANTRY_TEST_DB_URL;
// The push key the page is built with, the server's own public key.
const { PUSH_CERT, PUSH_KEY, VITE_VAPID_PUBLIC_KEY: vapidPublicKey } = process.env;
if (!dbUrl || !PUSH_CERT || !PUSH_KEY || !vapidPublicKey)
  throw new Error("run through scripts/test.d/72-notifications.sh");
const sql = (query) => execFileSync("psql", [dbUrl, "-AtXqc", query], { encoding: "utf8" }).trim();
const quote = (s) => `'${String(s).replace(/'/g, "''")}'`;

const browser = useBrowser();
let receiver;
before(async () => {
  receiver = await startReceiver({ certFile: PUSH_CERT, keyFile: PUSH_KEY, vapidPublicKey });
});
after(() => receiver?.close());

// Stands in for the browser's push service: a subscription at the receiver, kept across reloads.
async function useReceiverForPush(page, endpoint) {
  await page.addInitScript(
    ({ endpoint, p256dh, auth }) => {
      const key = "e2e-push-subscription";
      const make = () => ({
        endpoint,
        options: { applicationServerKey: null, userVisibleOnly: true },
        toJSON: () => ({ endpoint, keys: { p256dh, auth } }),
        getKey: () => null,
        unsubscribe: async () => {
          localStorage.removeItem(key);
          return true;
        },
      });
      PushManager.prototype.getSubscription = async function () {
        return localStorage.getItem(key) ? make() : null;
      };
      PushManager.prototype.subscribe = async function () {
        localStorage.setItem(key, "1");
        return make();
      };
    },
    { endpoint, p256dh: receiver.p256dh, auth: receiver.auth },
  );
}

const bell = (page) => page.locator('button[aria-label="Notifications"]:visible');
const panel = (page) => page.locator("[data-notification-panel]");

test(
  "subscribe from the bell, a friend request shows live and is pushed to the service worker, mark all read, sign out",
  stepTimeout,
  async () => {
    const { context, page } = await browser.person();
    await context.grantPermissions(["notifications"], { origin: SERVER_URL });
    const endpoint = receiver.endpoint();
    await useReceiverForPush(page, endpoint);
    await onboardToMain(page, newAddress("bell"));
    const { userId } = await restAs(page);

    // Subscribe from the Today bell: the service worker registers and the row is stored.
    await page.getByRole("button", { name: "Enable notifications" }).click();
    await page.getByRole("button", { name: "Turn off notifications" }).waitFor({ timeout: STEP_MS });
    const worker = await page.evaluate(
      async () => (await navigator.serviceWorker.getRegistration("/sw.js"))?.active?.scriptURL ?? "",
    );
    assert.equal(worker, `${SERVER_URL}/sw.js`);
    assert.equal(
      sql(`select count(*) from push_subscriptions where user_id = ${quote(userId)} and endpoint = ${quote(endpoint)}`),
      "1",
    );

    // The panel is open and empty; a friend request from a second user appears in it without a reload.
    await bell(page).click();
    await panel(page).getByText("Nothing yet.").waitFor({ timeout: STEP_MS });
    const grace = await browser.person();
    await onboardToMain(grace.page, newAddress("grace"));
    const { rest: asGrace, userId: graceId } = await restAs(grace.page);
    assert.equal((await asGrace.from("profiles").update({ name: "Grace" }).eq("id", graceId)).error, null);
    const asked = await asGrace.rpc("send_friend_request", { p_target: userId });
    assert.equal(asked.error, null);
    await grace.context.close();
    await panel(page).getByText("Grace wants to be friends.").waitFor({ timeout: STEP_MS });
    assert.equal(await page.locator("[data-unread-dot]:visible").count(), 1);

    // The server's push reached the receiver, which decrypted it; the page's service worker shows it.
    const [pushed] = await receiver.waitFor(endpoint);
    assert.equal(pushed.error, undefined, pushed.error);
    assert.deepEqual(pushed.payload, { title: "New friend request", body: "Grace wants to be friends.", url: "/" });
    const cdp = await context.newCDPSession(page);
    const registrations = [];
    const versions = [];
    cdp.on("ServiceWorker.workerRegistrationUpdated", (e) => registrations.push(...e.registrations));
    cdp.on("ServiceWorker.workerVersionUpdated", (e) =>
      versions.push(...e.versions.map((v) => `${v.runningStatus}/${v.status}`)),
    );
    await cdp.send("ServiceWorker.enable");
    const registration = await poll("the service worker's registration", () =>
      registrations.find((r) => !r.isDeleted && r.scopeURL === `${SERVER_URL}/`),
    );
    await cdp.send("ServiceWorker.deliverPushMessage", {
      origin: SERVER_URL,
      registrationId: registration.registrationId,
      data: JSON.stringify(pushed.payload),
    });
    // A stopped worker is started for the push; on a loaded machine that alone can take seconds.
    const shown = await poll(
      "the notification shown by the service worker",
      async () => {
        const list = await page.evaluate(async () =>
          (await (await navigator.serviceWorker.ready).getNotifications()).map((n) => ({
            title: n.title,
            body: n.body,
            url: n.data?.url,
          })),
        );
        return list.length ? list : null;
      },
      3 * STEP_MS,
    ).catch((error) => {
      throw new Error(`${error.message}; the worker's versions, running/status: ${versions.join(", ")}`);
    });
    assert.deepEqual(shown, [{ title: "New friend request", body: "Grace wants to be friends.", url: "/" }]);

    // "Mark all read" marks the listed row in the backend too.
    await panel(page).getByText("Mark all read").click();
    await poll(
      "the row marked read",
      () => sql(`select bool_and(read) from notifications where user_id = ${quote(userId)}`) === "t",
    );
    assert.equal(await page.locator("[data-unread-dot]:visible").count(), 0);

    // Signing out removes this browser's row first.
    await page.mouse.click(5, 5);
    await signOutInApp(page);
    assert.equal(sql(`select count(*) from push_subscriptions where endpoint = ${quote(endpoint)}`), "0");
    await context.close();
  },
);
