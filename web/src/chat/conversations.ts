// The conversation list's rules, apart from its drawing: one row id per entry, friends by nickname,
// each shared list once.
import type { Friend } from "../friends/records";
import type { GroupEntry, ListEntry } from "./records";

export const groupRowId = (g: GroupEntry) => `group-${g.id}`;
export const listRowId = (l: ListEntry) => `list-${l.owner_id}-${l.list_type}-${l.list_key}`;
export const friendRowId = (f: Friend) => `friend-${f.friend_id}`;
export const friendLabel = (f: Friend) => (f.nickname ? f.nickname : f.name);

/** One row per list, the first of each owner, type and key, in the backend's order. */
export function distinctLists(rows: readonly ListEntry[]): ListEntry[] {
  const seen = new Set<string>();
  return rows.filter((r) => {
    const key = JSON.stringify([r.owner_id, r.list_type, r.list_key]);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}
