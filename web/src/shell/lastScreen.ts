import { safeStorage } from "../backend/safeStorage";

// The screen a new mount opens on, remembered across sign-ins in this browser.

export const LAST_SCREEN_KEY = "lastScreen";

/** Screens that show a list chosen during the session; never restored. */
const sessionOnly = new Set(["list-detail", "shared-list", "public-list"]);

export function initialScreen(stored: string | null): string {
  return stored && !sessionOnly.has(stored) ? stored : "today";
}

export function readStoredScreen(storage: Storage | undefined = safeStorage()): string {
  try {
    return initialScreen(storage?.getItem(LAST_SCREEN_KEY) ?? null);
  } catch {
    return "today";
  }
}

export function storeScreen(screen: string, storage: Storage | undefined = safeStorage()): void {
  try {
    storage?.setItem(LAST_SCREEN_KEY, screen);
  } catch {
    // Storage may be full or blocked; the screen simply is not remembered.
  }
}
