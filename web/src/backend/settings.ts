// Build-time settings of the front end, read once from Vite's environment. With no backend
// address the page talks to the server that serves it.

function read(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

const env = import.meta.env;

export const settings = {
  backendUrl: read(env.VITE_BACKEND_URL).replace(/\/+$/, ""),
  backendAnonKey: read(env.VITE_BACKEND_ANON_KEY),
  /** Application-server base; empty means relative "/api/…" paths. */
  apiBase: read(env.VITE_API_BASE).replace(/\/+$/, ""),
  /** Address used in invite links and sign-in redirects; empty means the page's origin. */
  publicOrigin: read(env.VITE_PUBLIC_ORIGIN).replace(/\/+$/, ""),
  /** The push sender's public key (base64url); empty means no web push. */
  vapidPublicKey: read(env.VITE_VAPID_PUBLIC_KEY),
};

/** The address of an application-server path such as "/api/generate". */
export function apiUrl(path: string, base: string = settings.apiBase): string {
  return base + path;
}

/** The web address that invite links and sign-in redirects start from. */
export function publicOrigin(configured: string = settings.publicOrigin): string {
  return configured || window.location.origin;
}

/** Where the backend's storage serves public objects; pictures from other users must live here. */
export function storagePublicPrefix(backendUrl: string = settings.backendUrl): string {
  return `${backendUrl || window.location.origin}/storage/v1/object/public/`;
}
