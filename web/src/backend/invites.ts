import { safeStorage } from "./safeStorage";

// Invite ids parked in local storage by the session provider, taken once after the first load.

export const inviteKeys = {
  group: "pendingGroupInvite",
  list: "pendingListInvite",
  friend: "pendingFriendInvite",
} as const;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isUuid(value: string): boolean {
  return UUID.test(value);
}

/** Removes the key and returns its id; anything but a UUID is dropped. */
export function takeInvite(key: string, storage: Storage | undefined = safeStorage()): string | null {
  try {
    const value = storage?.getItem(key);
    if (value == null) return null;
    storage?.removeItem(key);
    const id = value.trim();
    return isUuid(id) ? id : null;
  } catch {
    return null;
  }
}
