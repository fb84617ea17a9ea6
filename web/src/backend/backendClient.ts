import { createClient } from "@supabase/supabase-js";
import { keepaliveChangeSender, leaveAwareFetch, setLeaveSender } from "../store/pageLeave";
import { busyRetryingFetch } from "./busyRetry";
import { settings } from "./settings";
import { feedLogger, sessionWatchingFetch, setSessionCheck } from "./sessionEnded";

// The local backend's address, for a desktop build made without settings: the window's own origin
// (vantry://app) is no web address the client can talk to.
const localBackend = "http://127.0.0.1:54380";

/** Where the client talks to: the configured address, else the page's server when it is a web one. */
export function backendAddress(configured: string, pageOrigin: string): string {
  if (configured) return configured;
  return /^https?:\/\//.test(pageOrigin) ? pageOrigin : localBackend;
}

// A build made without the anonymous key still starts (the sign-in screen then reports the backend's
// refusal) instead of failing before anything is drawn.
if (!settings.backendAnonKey) console.error("backend settings missing: the build has no anonymous key");

// The one client of the backend, with the library's default options: the session lives in local
// storage, is refreshed before it runs out, and is taken from the address after a sign-in link.
// Its fetch keeps writes made while the page goes away alive past the unload, and its fetch and
// feed notice a session that ended elsewhere (sessionEnded.ts); a request the server turned away as
// one too many of the user's at once is sent again (busyRetry.ts).
const backendBase = backendAddress(settings.backendUrl, window.location.origin);
export const backendClient = createClient(backendBase, settings.backendAnonKey || "unset", {
  global: { fetch: sessionWatchingFetch(busyRetryingFetch(leaveAwareFetch())) },
  realtime: { logger: feedLogger },
});

// The auth service's answer about the current session: refused as ended, the client itself drops
// the local session and reports the sign-out.
setSessionCheck(() => backendClient.auth.getUser());

// The store's page-leave batch is sent from inside the leave event, with the session's current token.
let accessToken: string | null = null;
backendClient.auth.onAuthStateChange((_event, session) => {
  accessToken = session?.access_token ?? null;
});
setLeaveSender(keepaliveChangeSender(backendBase, settings.backendAnonKey || "unset", () => accessToken));
