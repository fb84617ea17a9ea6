// The backend client's view of the build-time settings (kept in one place: settings.ts).
import { publicOrigin, settings } from "./settings";

/** Address of the backend (auth, REST, storage, change feeds). Empty: the page's own origin. */
export const backendUrl = settings.backendUrl;

/** The backend's public anonymous key, sent with every request. */
export const backendAnonKey = settings.backendAnonKey;

/** The origin a sign-in link should come back to. */
export function signInRedirectOrigin(): string {
  return publicOrigin();
}
