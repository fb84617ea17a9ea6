// The one way the front end calls the application server ("/api/…"): a JSON POST with the
// session's bearer token, never sent without a signed-in user.
import { backendClient } from "./backendClient";
import { suspectSessionEnded } from "./sessionEnded";
import { apiUrl } from "./settings";

export interface ApiAnswer {
  /** A 2xx reply whose body is a JSON object; anything else is a failure (HTML, text, a list). */
  ok: boolean;
  status: number;
  /** The parsed body, or null when it was not JSON. */
  body: unknown;
}

export interface PostApiOptions {
  /** Abort after this long; the failure then has an empty message. */
  timeoutMs?: number;
  /** The session's access token, or null without a session. */
  accessToken?: () => Promise<string | null>;
  fetch?: typeof fetch;
}

export const NOT_SIGNED_IN = "Not signed in";

/** How long a notice (a reply nobody reads) may take before it is given up. */
export const NOTICE_TIMEOUT_MS = 20_000;

async function sessionToken(): Promise<string | null> {
  const { data } = await backendClient.auth.getSession();
  return data.session?.access_token ?? null;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/**
 * Sends `body` to `path`. Fails (throws) without a session ("Not signed in"), on a network failure
 * (the runtime's message) and on the time-out (an empty message); every reply that arrives is an answer.
 */
export async function postApi(path: string, body: unknown, options: PostApiOptions = {}): Promise<ApiAnswer> {
  const token = await (options.accessToken ?? sessionToken)();
  if (!token) throw new Error(NOT_SIGNED_IN);
  const send = options.fetch ?? fetch;
  const abort = new AbortController();
  let timedOut = false;
  const timer =
    options.timeoutMs !== undefined
      ? setTimeout(() => {
          timedOut = true;
          abort.abort();
        }, options.timeoutMs)
      : undefined;
  try {
    const reply = await send(apiUrl(path), {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      body: JSON.stringify(body),
      signal: abort.signal,
    });
    // The application server answers 401 to a token whose session has ended.
    if (reply.status === 401) suspectSessionEnded();
    const text = await reply.text();
    let parsed: unknown = null;
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = null;
    }
    const success = reply.status >= 200 && reply.status < 300;
    return { ok: success && isObject(parsed), status: reply.status, body: parsed };
  } catch (error) {
    if (timedOut) throw new Error("");
    throw error;
  } finally {
    if (timer !== undefined) clearTimeout(timer);
  }
}
