// Writes must outlive the page: a reload or a closed tab cancels every
// ordinary request still open, and drops the timers of the debounced save.
// `onPageLeave` tells the store when to send what is pending, and
// `leaveAwareFetch` sends writes started while the page is going away with
// `keepalive`, which the browser finishes after the page is gone.

import { type Change, CHANGE_PROCEDURE } from "./changes";

/** Browsers refuse keepalive bodies beyond 64 KB in flight; stay below it. */
export const KEEPALIVE_BODY_LIMIT = 60 * 1024;

let unloading = false;
if (typeof window !== "undefined") {
  window.addEventListener("pagehide", () => (unloading = true));
  // Back from the page cache: the page lives on.
  window.addEventListener("pageshow", () => (unloading = false));
}

/** Hidden (about to be unloaded, or just out of sight) or being unloaded. */
export function pageIsLeaving(): boolean {
  return unloading || (typeof document !== "undefined" && document.visibilityState === "hidden");
}

/** The body's size in bytes, or null for a body keepalive cannot carry (a stream, form data). */
export function bodySize(body: BodyInit | null | undefined): number | null {
  if (body === undefined || body === null) return 0;
  if (typeof body === "string") return new TextEncoder().encode(body).byteLength;
  if (body instanceof URLSearchParams) return new TextEncoder().encode(body.toString()).byteLength;
  if (typeof Blob !== "undefined" && body instanceof Blob) return body.size;
  if (body instanceof ArrayBuffer) return body.byteLength;
  if (ArrayBuffer.isView(body)) return body.byteLength;
  return null;
}

/**
 * A fetch for the backend client: a write started while the page is leaving
 * goes with `keepalive` while the bodies so sent stay under the browser's
 * limit; anything else is passed on unchanged.
 */
export function leaveAwareFetch(
  base: typeof fetch = (...args) => globalThis.fetch(...args),
  isLeaving: () => boolean = pageIsLeaving,
): typeof fetch {
  let inFlight = 0;
  return async (input, init) => {
    const method = (
      init?.method ?? (typeof Request !== "undefined" && input instanceof Request ? input.method : "GET")
    ).toUpperCase();
    const size = bodySize(init?.body);
    const keep =
      isLeaving() &&
      !init?.keepalive &&
      method !== "GET" &&
      method !== "HEAD" &&
      size !== null &&
      inFlight + size <= KEEPALIVE_BODY_LIMIT;
    if (!keep) return base(input, init);
    inFlight += size;
    try {
      return await base(input, { ...init, keepalive: true });
    } finally {
      inFlight -= size;
    }
  };
}

/**
 * Call `send` when the page is hidden or unloaded (a reload, a closed tab or
 * window, a switch away). Returns the function that stops listening.
 */
export function onPageLeave(send: () => void): () => void {
  const onHidden = () => {
    if (document.visibilityState === "hidden") send();
  };
  document.addEventListener("visibilitychange", onHidden);
  window.addEventListener("pagehide", send);
  return () => {
    document.removeEventListener("visibilitychange", onHidden);
    window.removeEventListener("pagehide", send);
  };
}

/** Something holding changes not yet acknowledged (a collection's sync, the profile save). */
export interface LeaveSource {
  /** Every change not yet acknowledged, in order, including those in flight. */
  pendingChanges(): Change[];
}

/** Sends a batch so that it outlives the page; returns false when it could not be sent. */
export type LeaveSender = (changes: Change[]) => boolean;

const sources = new Set<LeaveSource>();
let sender: LeaveSender | null = null;
let stopListening: (() => void) | null = null;

/** How the page-leave batch is sent (the backend client's settings and token). */
export function setLeaveSender(send: LeaveSender | null): void {
  sender = send;
}

/**
 * Take part in the page-leave send: when the page goes away, the pending
 * changes of every source go out as one keepalive batch (split only to stay
 * under the browser's limit), whatever is in flight or waiting to be re-sent.
 */
export function registerLeaveSource(source: LeaveSource): () => void {
  sources.add(source);
  if (!stopListening && typeof window !== "undefined") stopListening = onPageLeave(sendOnLeave);
  return () => {
    sources.delete(source);
    if (sources.size === 0 && stopListening) {
      stopListening();
      stopListening = null;
    }
  };
}

/** Send every source's pending changes now. Exported for tests. */
export function sendOnLeave(): void {
  const changes = [...sources].flatMap((s) => s.pendingChanges());
  if (changes.length === 0 || !sender) return;
  for (const batch of keepaliveBatches(changes)) {
    if (!sender(batch)) console.error("pending changes could not be sent as the page left");
  }
}

/** Consecutive batches whose bodies each stay under the keepalive limit. */
export function keepaliveBatches(changes: readonly Change[], limit: number = KEEPALIVE_BODY_LIMIT - 1024): Change[][] {
  const batches: Change[][] = [];
  let batch: Change[] = [];
  let size = 0;
  for (const change of changes) {
    const bytes = new TextEncoder().encode(JSON.stringify(change)).byteLength + 1;
    if (batch.length > 0 && size + bytes > limit) {
      batches.push(batch);
      batch = [];
      size = 0;
    }
    batch.push(change);
    size += bytes;
  }
  if (batch.length > 0) batches.push(batch);
  return batches;
}

/**
 * A sender that calls the change procedure with a plain keepalive fetch: it
 * starts inside the leave event itself (the client library first awaits its
 * session, which an unloading page never finishes).
 */
export function keepaliveChangeSender(
  backendUrl: string,
  anonKey: string,
  accessToken: () => string | null,
  send: typeof fetch = (...args) => globalThis.fetch(...args),
): LeaveSender {
  return (changes) => {
    const token = accessToken();
    if (!token) return false;
    try {
      void send(`${backendUrl.replace(/\/+$/, "")}/rest/v1/rpc/${CHANGE_PROCEDURE}`, {
        method: "POST",
        keepalive: true,
        headers: {
          apikey: anonKey,
          authorization: `Bearer ${token}`,
          "content-type": "application/json",
          "content-profile": "public",
        },
        body: JSON.stringify({ changes }),
      }).catch(() => undefined);
      return true;
    } catch {
      return false;
    }
  };
}
