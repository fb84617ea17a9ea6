// Pending changes kept in the page's own storage until the backend
// acknowledged them, so a reload, a crash or a closed window loses nothing the
// page had recorded. Each page writes its own entries (two tabs of one user
// share the storage); the next start of any page of that user replays them
// all, in order, before its first load reads anything, and what that replay
// could not send is adopted by the new page's syncs (`adoptPending`).

import type { Row, StoreClient } from "./client";
import { type Change, applyChange, sendChanges, withBelievableTimes } from "./changes";

const PREFIX = "vantry.pending.";

/** This page's own part of the storage. */
export const pageId: string =
  typeof crypto !== "undefined" && "randomUUID" in crypto ? crypto.randomUUID() : String(Math.random()).slice(2);

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

const entryKey = (userId: string, source: string, page: string = pageId) => `${PREFIX}${userId}.${page}.${source}`;

interface Entry {
  /** When the entry's first change was recorded, to replay entries in the order they began. */
  since: number;
  changes: Change[];
}

/** Record the pending changes of one source (a collection's table, or the profile); none removes the entry. */
export function recordPending(userId: string, source: string, changes: readonly Change[]): void {
  const store = storage();
  if (!store) return;
  const key = entryKey(userId, source);
  try {
    if (changes.length === 0) {
      store.removeItem(key);
      return;
    }
    const old = readEntry(store, key);
    store.setItem(key, JSON.stringify({ since: old?.since ?? Date.now(), changes: [...changes] } satisfies Entry));
  } catch (error) {
    // Storage full or refused: the changes still go out from memory.
    console.error("pending changes could not be kept:", error);
  }
}

function readEntry(store: Storage, key: string): Entry | null {
  try {
    const entry = JSON.parse(store.getItem(key) ?? "null") as Entry | null;
    return entry && Array.isArray(entry.changes) ? entry : null;
  } catch {
    return null;
  }
}

/** Every page's pending changes of this user, oldest entry first, each in its own order. */
export function readPending(userId: string): { key: string; changes: Change[] }[] {
  const store = storage();
  if (!store) return [];
  const found: { key: string; entry: Entry }[] = [];
  for (let i = 0; i < store.length; i += 1) {
    const key = store.key(i);
    if (!key?.startsWith(`${PREFIX}${userId}.`)) continue;
    const entry = readEntry(store, key);
    if (entry) found.push({ key, entry });
  }
  found.sort((a, b) => a.entry.since - b.entry.since);
  return found.map(({ key, entry }) => ({ key, changes: entry.changes }));
}

/**
 * `rows` of `table` as read, with every recorded change of this user laid
 * over them in order: what a first load shows while a replay left changes
 * for the syncs to send.
 */
export function withPending(rows: readonly Row[], userId: string, table: string): Row[] {
  const changes = readPending(userId).flatMap((e) =>
    e.changes.filter((c) => c?.table === table && typeof c.id === "string"),
  );
  if (changes.length === 0) return [...rows];
  const byId = new Map<string, Row | null>(rows.map((r) => [String(r.id), r]));
  for (const c of changes) byId.set(c.id, applyChange(byId.get(c.id) ?? null, c));
  return [...byId.values()].filter((r): r is Row => r !== null);
}

/**
 * Every recorded change of one source, this page's and those other pages
 * left (a replay at start that failed), oldest entry first, each in its own
 * order: they move under this page's key and become the head of its queue,
 * so none is left behind to apply later on top of newer edits.
 */
export function adoptPending(userId: string, source: string): Change[] {
  const store = storage();
  if (!store) return [];
  const own = entryKey(userId, source);
  const found: { key: string; entry: Entry }[] = [];
  for (let i = 0; i < store.length; i += 1) {
    const key = store.key(i);
    if (!key?.startsWith(`${PREFIX}${userId}.`) || !key.endsWith(`.${source}`)) continue;
    const entry = readEntry(store, key);
    if (entry) found.push({ key, entry });
  }
  found.sort((a, b) => a.entry.since - b.entry.since);
  const seen = new Set<string>();
  const changes: Change[] = [];
  for (const { entry } of found) {
    for (const c of entry.changes) {
      if (!c || typeof c.change !== "string" || seen.has(c.change)) continue;
      seen.add(c.change);
      changes.push(c);
    }
  }
  try {
    if (changes.length > 0)
      store.setItem(own, JSON.stringify({ since: found[0].entry.since, changes } satisfies Entry));
    for (const { key } of found) if (key !== own) store.removeItem(key);
  } catch (error) {
    // Storage refused: the other entries stay where they are and are replayed at the next start.
    console.error("pending changes could not be taken over:", error);
  }
  return changes;
}

/**
 * Send every recorded change of this user before the first load reads: the
 * load then shows them. Entries whose changes were all answered are removed
 * (a refused change is logged and dropped); on a failure they stay for the
 * sync, or the next start. Resolves true when nothing is left.
 */
export async function replayPending(
  client: StoreClient,
  userId: string,
  log = (m: string, e: unknown) => console.error(m, e),
): Promise<boolean> {
  const entries = readPending(userId);
  const changes = withBelievableTimes(entries.flatMap((e) => e.changes));
  if (changes.length === 0) return true;
  const store = storage();
  for (let i = 0; i < changes.length; i += REPLAY_CHUNK) {
    const sent = await sendChanges(client, changes.slice(i, i + REPLAY_CHUNK));
    if (!sent.ok) {
      log("pending changes could not be replayed:", sent.error);
      // What was answered is not sent again.
      const answered = new Set(changes.slice(0, i).map((c) => c.change));
      for (const { key, changes: own } of entries) {
        const left = own.filter((c) => !answered.has(c.change));
        if (left.length === 0) store?.removeItem(key);
        else if (left.length < own.length) store?.setItem(key, JSON.stringify({ since: Date.now(), changes: left }));
      }
      return false;
    }
    for (const [id, r] of sent.results)
      if (r.status === "refused") log("a pending change was refused:", `${id}: ${r.error}`);
  }
  for (const { key } of entries) store?.removeItem(key);
  return true;
}

const REPLAY_CHUNK = 100;
