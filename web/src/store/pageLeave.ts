// Writes must outlive the page: a reload or a closed tab cancels every
// ordinary request still open, and drops the timers of the debounced save.
// `onPageLeave` tells the store when to send what is pending, and
// `leaveAwareFetch` sends writes started while the page is going away with
// `keepalive`, which the browser finishes after the page is gone.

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
    const method = (init?.method ?? (typeof Request !== "undefined" && input instanceof Request ? input.method : "GET")).toUpperCase();
    const size = bodySize(init?.body);
    const keep =
      isLeaving() && !init?.keepalive && method !== "GET" && method !== "HEAD" && size !== null && inFlight + size <= KEEPALIVE_BODY_LIMIT;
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
