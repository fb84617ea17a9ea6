// A session ended elsewhere (signed out on another device, revoked) still has an access token
// that looks valid here until it expires, so the client keeps it. Every part of the backend
// refuses it in its own way: auth, tables, procedures and storage answer `session_not_found`, a
// refresh finds no token, "/api/…" answers 401, a change feed is closed with an error. Any of these
// starts one check with the auth service; its refusal makes the client drop the local session and
// report the sign-out, and the session provider shows the sign-in screen.

import { codeOf, requestPath } from "./answers";

const endedCodes = new Set(["session_not_found"]);
// A refresh token that no longer works: the session may have ended, which only the check can tell.
const deadRefreshCodes = new Set(["refresh_token_not_found", "refresh_token_already_used", "session_expired"]);

type Check = () => Promise<unknown>;

let check: Check | null = null;
let running = false;

/** Sets the check that asks the auth service about the current session (done by the client module). */
export function setSessionCheck(next: Check | null): void {
  check = next;
}

/** Something said the session may have ended: check it once (a check already running covers this). */
export function suspectSessionEnded(): void {
  if (running || !check) return;
  running = true;
  void Promise.resolve()
    .then(check)
    .catch((error: unknown) => console.error("session check failed:", error))
    .finally(() => {
      running = false;
    });
}

/** Whether a backend answer says the caller's session may have ended. */
export function answerSuggestsEnded(path: string, status: number, body: unknown): boolean {
  const code = codeOf(body);
  if ((status === 401 || status === 403) && endedCodes.has(code)) return true;
  return status === 400 && path.endsWith("/auth/v1/token") && deadRefreshCodes.has(code);
}

// The check's own request, and sign-out's, say nothing new about the session.
const unwatched = (path: string) => path.endsWith("/auth/v1/user") || path.endsWith("/auth/v1/logout");

/** `inner` with every refusal of the session noticed; the answer itself goes on unchanged. */
export function sessionWatchingFetch(inner: typeof fetch): typeof fetch {
  return async (input, init) => {
    const reply = await inner(input, init);
    if (reply.status === 400 || reply.status === 401 || reply.status === 403) {
      const path = requestPath(input);
      if (!unwatched(path)) {
        void reply
          .clone()
          .json()
          .then(
            (body: unknown) => {
              if (answerSuggestsEnded(path, reply.status, body)) suspectSessionEnded();
            },
            () => undefined,
          );
      }
    }
    return reply;
  };
}

/**
 * The feed client's logger: an error pushed on a channel (the server closes a channel whose session
 * ended) or a refused join is a reason to check.
 */
export function feedLogger(kind: string, _message: string, data?: unknown): void {
  if (kind !== "receive" || !data || typeof data !== "object") return;
  if ((data as { status?: unknown }).status === "error") suspectSessionEnded();
}

// ---- sign-outs asked for here, told from those that came from elsewhere --------------------------

let signOutAsked = false;

/** Marks the next sign-out as the user's own, from this page. */
export function noteOwnSignOut(): void {
  signOutAsked = true;
}

/** Whether the sign-out just reported was asked for here (and forgets it). */
export function takeOwnSignOut(): boolean {
  const own = signOutAsked;
  signOutAsked = false;
  return own;
}
