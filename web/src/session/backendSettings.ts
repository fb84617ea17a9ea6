// Build-time settings of the backend, read from the Vite environment in one place.
// The page shell's settings module holds the same values; this file merges into it.

function setting(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

/** Address of the backend (auth, REST, storage, change feeds). Empty: the page's own origin. */
export const backendUrl = setting(import.meta.env.VITE_BACKEND_URL);

/** The backend's public anonymous key, sent with every request. */
export const backendAnonKey = setting(import.meta.env.VITE_BACKEND_ANON_KEY);

/** Web address that sign-in links return to and invite links start from. Empty: the page origin. */
export const publicOrigin = setting(import.meta.env.VITE_PUBLIC_ORIGIN).replace(/\/+$/, "");

/** The origin a sign-in link should come back to. */
export function signInRedirectOrigin(): string {
  return publicOrigin || window.location.origin;
}
