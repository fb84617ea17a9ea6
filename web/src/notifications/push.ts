// This browser's web push subscription, stored in `push_subscriptions` for the signed-in user. Only
// a page on a web origin uses it: the desktop window's own origin cannot register a service worker,
// so there nothing is attempted and the bell and the in-app reminder work without push.
import { settings } from "../backend/settings";
import type { SubscriptionsQuery } from "./calls";

export const SERVICE_WORKER = "/sw.js";

/** What push needs of the browser and the backend; the page's own by default. */
export interface PushEnv {
  serviceWorker: ServiceWorkerContainer | undefined;
  hasPushManager: boolean;
  /** The application server's public key (base64url), a build setting. */
  applicationServerKey: string;
  subscriptions: () => SubscriptionsQuery;
  log?: (message: string, error: unknown) => void;
}

/** Pad to a multiple of 4, turn "-" and "_" back into "+" and "/", decode as standard base64. */
export function base64UrlToBytes(text: string): Uint8Array<ArrayBuffer> {
  const padded = text + "=".repeat((4 - (text.length % 4)) % 4);
  const binary = atob(padded.replace(/-/g, "+").replace(/_/g, "/"));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function bytesToBase64Url(bytes: ArrayBuffer | null): string {
  if (!bytes) return "";
  let binary = "";
  for (const b of new Uint8Array(bytes)) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** Whether this page can have a push subscription at all. */
export function pushAvailable(env: PushEnv, origin: string = window.location.origin): boolean {
  return /^https?:\/\//.test(origin) && !!env.serviceWorker && env.hasPushManager && !!env.applicationServerKey;
}

export function pageEnv(subscriptions: () => SubscriptionsQuery): PushEnv {
  return {
    serviceWorker:
      typeof navigator !== "undefined" && "serviceWorker" in navigator ? navigator.serviceWorker : undefined,
    hasPushManager: typeof window !== "undefined" && "PushManager" in window,
    applicationServerKey: settings.vapidPublicKey,
    subscriptions,
  };
}

async function registration(env: PushEnv): Promise<ServiceWorkerRegistration | undefined> {
  if (!pushAvailable(env)) return undefined;
  return env.serviceWorker!.getRegistration(SERVICE_WORKER);
}

function sameKey(subscription: PushSubscription, key: Uint8Array<ArrayBuffer>): boolean {
  const own = subscription.options?.applicationServerKey;
  if (!own) return true; // the browser does not say: keep it
  const a = new Uint8Array(own);
  return a.length === key.length && a.every((b, i) => b === key[i]);
}

/** How long the browser may take to subscribe; with no push service reachable it never answers. */
export const SUBSCRIBE_TIMEOUT_MS = 10_000;

async function browserSubscription(env: PushEnv): Promise<PushSubscription> {
  await env.serviceWorker!.register(SERVICE_WORKER, { scope: "/" });
  const ready = await env.serviceWorker!.ready;
  const key = base64UrlToBytes(env.applicationServerKey);
  let subscription = await ready.pushManager.getSubscription();
  // One made with another server key cannot reach us: replace it.
  if (subscription && !sameKey(subscription, key)) {
    await subscription.unsubscribe();
    subscription = null;
  }
  return subscription ?? ready.pushManager.subscribe({ userVisibleOnly: true, applicationServerKey: key });
}

/**
 * Subscribes this browser (or keeps its subscription) and stores the row under the user. A browser
 * that has not answered after `timeoutMs` counts as a refusal, so the bell shows the same state.
 */
export async function subscribeToPush(
  userId: string,
  env: PushEnv,
  timeoutMs = SUBSCRIBE_TIMEOUT_MS,
): Promise<boolean> {
  const log = env.log ?? ((m, e) => console.error(m, e));
  if (!pushAvailable(env)) return false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const timeout = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), timeoutMs)));
    const subscription = await Promise.race([browserSubscription(env), timeout]);
    if (!subscription) {
      log("push subscribe timed out:", `no answer in ${timeoutMs} ms`);
      return false;
    }
    const json = subscription.toJSON();
    const row = {
      user_id: userId,
      endpoint: json.endpoint ?? subscription.endpoint,
      p256dh: json.keys?.p256dh ?? bytesToBase64Url(subscription.getKey("p256dh")),
      auth: json.keys?.auth ?? bytesToBase64Url(subscription.getKey("auth")),
    };
    const { error } = await env.subscriptions().upsert(row, { onConflict: "endpoint" });
    if (error) {
      log("save push subscription failed:", error);
      return false;
    }
    return true;
  } catch (error) {
    log("push subscribe failed:", error);
    return false;
  } finally {
    clearTimeout(timer);
  }
}

export async function isPushSubscribed(env: PushEnv): Promise<boolean> {
  try {
    const reg = await registration(env);
    return !!reg && !!(await reg.pushManager.getSubscription());
  } catch {
    return false;
  }
}

/** This browser's endpoint, when it has a subscription. */
async function currentSubscription(env: PushEnv): Promise<PushSubscription | null> {
  const reg = await registration(env);
  return reg ? reg.pushManager.getSubscription() : null;
}

/** Deletes the row first, so a failure leaves the browser subscribed and the bell as it was. */
export async function unsubscribeFromPush(userId: string, env: PushEnv): Promise<void> {
  const subscription = await currentSubscription(env);
  if (!subscription) return;
  const { error } = await env.subscriptions().delete().eq("user_id", userId).eq("endpoint", subscription.endpoint);
  if (error) throw error;
  await subscription.unsubscribe();
}

/**
 * At sign-out: removes this browser's row, so the next person here gets none of this user's
 * pushes. The browser's subscription stays for whoever signs in next. Never throws; gives up
 * after `timeoutMs`.
 */
export async function forgetThisBrowser(userId: string, env: PushEnv, timeoutMs = 5000): Promise<void> {
  const work = (async () => {
    const subscription = await currentSubscription(env);
    if (!subscription) return;
    const { error } = await env.subscriptions().delete().eq("user_id", userId).eq("endpoint", subscription.endpoint);
    if (error) console.error("remove push subscription failed:", error);
  })().catch((error: unknown) => console.error("remove push subscription failed:", error));
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([work, new Promise<void>((resolve) => (timer = setTimeout(resolve, timeoutMs)))]);
  clearTimeout(timer);
}
