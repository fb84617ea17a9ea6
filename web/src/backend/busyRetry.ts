// The server runs only a few requests of one user at a time and turns the rest away with a 429
// `too_many_requests` before running anything. A page asks for a dozen things at once when it opens,
// so on a busy server some of its reads meet that refusal; each is sent again after a growing wait
// (spread a little, so the refused ones do not come back together), a few times, so nothing on screen
// stays empty for it. The auth service's 429s (sign-in and code limits) are another matter and go on
// to the caller unchanged.

import { codeOf, requestPath } from "./answers";

/** Waits, in ms (each ±25 %), before each new try; one try more than there are waits. */
export const busyRetryDelays = [250, 500, 1000, 2000, 4000];

// A body that can be sent twice: a stream is read by its first send.
function resendable(init: RequestInit | undefined, input: Parameters<typeof fetch>[0]): boolean {
  if (input instanceof Request && input.body) return false;
  return !(init?.body instanceof ReadableStream);
}

async function turnedAway(reply: Response): Promise<boolean> {
  if (reply.status !== 429) return false;
  const body: unknown = await reply
    .clone()
    .json()
    .catch(() => null);
  return codeOf(body) === "too_many_requests";
}

const sleep = (ms: number, signal?: AbortSignal | null) =>
  new Promise<void>((resolve) => {
    const done = () => {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    };
    const timer = setTimeout(done, ms * (0.75 + Math.random() * 0.5));
    signal?.addEventListener("abort", done);
  });

/** `inner`, sending again a request the server turned away for running too many of the user's at once. */
export function busyRetryingFetch(inner: typeof fetch, delays: readonly number[] = busyRetryDelays): typeof fetch {
  return async (input, init) => {
    let reply = await inner(input, init);
    if (requestPath(input).includes("/auth/v1/") || !resendable(init, input)) return reply;
    for (const delay of delays) {
      if (init?.signal?.aborted || !(await turnedAway(reply))) return reply;
      await sleep(delay, init?.signal);
      if (init?.signal?.aborted) return reply;
      reply = await inner(input, init);
    }
    return reply;
  };
}
