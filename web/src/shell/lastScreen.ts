import { safeStorage } from "../backend/safeStorage";

// The screen a new mount opens on, remembered across sign-ins in this browser.

export const LAST_SCREEN_KEY = "lastScreen";

/** The stored screen when `reopens` accepts it (a known screen that is not chosen per session), else "today". */
export function initialScreen<Id extends string>(
  stored: string | null,
  reopens: (id: string) => id is Id,
  fallback: Id,
): Id {
  return stored && reopens(stored) ? stored : fallback;
}

export function readStoredScreen(storage: Storage | undefined = safeStorage()): string | null {
  try {
    return storage?.getItem(LAST_SCREEN_KEY) ?? null;
  } catch {
    return null;
  }
}

export function storeScreen(screen: string, storage: Storage | undefined = safeStorage()): void {
  try {
    storage?.setItem(LAST_SCREEN_KEY, screen);
  } catch {
    // Storage may be full or blocked; the screen simply is not remembered.
  }
}
