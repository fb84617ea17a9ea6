// The user's own collections follow what other writers change (share recipients, the shared tick,
// the user's other windows and devices) live: one channel holds a binding per collection, and
// each row change goes through the collection's read side (`applyRemote`), so it is never written
// back and a pending local edit stays laid over it. After every join the collections are read
// again, since the feed says nothing of what was committed while the channel was down.
import { useEffect, useRef } from "react";
import type { Row, StoreClient } from "./client";
import { type FeedClient, defaultReopenDelay, feedEventToRemote, openChannelFeed } from "./changeFeed";
import { type CollectionRegistry, collectionKeys } from "./collections";
import { readAllRows } from "./firstLoad";
import type { SyncRecord } from "./sync";
import type { CollectionsHandle } from "./useCollections";

export interface CatchUpStart {
  /** The collection as shown when the read began, by id. */
  shown: ReadonlyMap<string, SyncRecord>;
  /** Rows with changes not yet acknowledged when the read began. */
  pending: ReadonlySet<string>;
}

export const catchUpStart = (list: readonly SyncRecord[], pending: ReadonlySet<string>): CatchUpStart => ({
  shown: new Map(list.map((r) => [r.id, r])),
  pending,
});

/**
 * What a whole read begun at `start` may still tell the collection shown `now`: the rows nothing
 * changed here since (a row the feed or the user changed meanwhile is newer than the read; `fed`
 * holds the rows the feed brought since, shown or not yet), and
 * the rows it no longer holds that were shown and settled then and are unchanged now (removed
 * elsewhere while the feed was down). A row removed here stays removed, even if the read is older
 * than its delete.
 */
export function catchUpTake(
  start: CatchUpStart,
  now: readonly SyncRecord[],
  pendingNow: ReadonlySet<string>,
  rows: readonly Row[],
  fed: ReadonlySet<string> = new Set(),
): { rows: Row[]; removed: string[] } {
  const current = new Map(now.map((r) => [r.id, r]));
  const read = new Set<string>();
  const take: Row[] = [];
  for (const row of rows) {
    const id = typeof row?.id === "string" ? row.id : "";
    if (!id) continue;
    read.add(id);
    const was = start.shown.get(id);
    if (was !== current.get(id) || fed.has(id)) continue;
    if (was === undefined && start.pending.has(id)) continue;
    take.push(row);
  }
  const removed: string[] = [];
  for (const [id, was] of start.shown) {
    if (read.has(id) || current.get(id) !== was || fed.has(id) || start.pending.has(id) || pendingNow.has(id)) continue;
    removed.push(id);
  }
  return { rows: take, removed };
}

/** How long row changes are gathered before they are laid over the collections. */
const BATCH_MS = 10;

export interface CollectionsFeedOptions {
  /** The feed; none for a store that is not the session's backend. */
  feedClient: FeedClient | null;
  client: StoreClient;
  userId: string | null | undefined;
  /** The signed-in user's access token. */
  token: string | null;
  /** The first load has applied its results. */
  loaded: boolean;
  log?: (message: string, error: unknown) => void;
}

export function useCollectionsFeed<C extends CollectionRegistry>(
  registry: C,
  store: CollectionsHandle<C>,
  { feedClient, client, userId, token, loaded, log = (m, e) => console.error(m, e) }: CollectionsFeedOptions,
): void {
  const latest = useRef({ store, log });
  latest.current = { store, log };
  const feed = useRef<ReturnType<typeof openChannelFeed> | null>(null);
  const hasToken = !!token;
  const tokenRef = useRef(token);
  tokenRef.current = token;

  useEffect(() => {
    if (!feedClient || !loaded || !userId || !hasToken) return;
    const keys = collectionKeys(registry);
    // A collection whose first read failed is left to its retry.
    const live = (i: number) => !latest.current.store.failed.includes(keys[i]);
    const reads = keys.map(() => 0);
    // When the feed last brought each row, per collection: a read begun before that is older.
    const fedAt = keys.map(() => new Map<string, number>());
    let events = 0;
    const retries = new Set<ReturnType<typeof setTimeout>>();
    let closed = false;
    // Changes arriving together (one statement's rows) are laid over the collection at once.
    const batches: ({ rows: Row[]; removed: string[] } | undefined)[] = keys.map(() => undefined);
    let flushTimer: ReturnType<typeof setTimeout> | null = null;
    const flushBatches = () => {
      flushTimer = null;
      batches.forEach((batch, i) => {
        batches[i] = undefined;
        if (batch && live(i)) latest.current.store.handles[i].applyRemote(batch.rows, batch.removed);
      });
    };

    // A failed read is tried again (1 s, 2 s, 4 s, … up to 30 s) until it answers or a newer join reads.
    const catchUp = async (i: number, failures = 0) => {
      const handle = latest.current.store.handles[i];
      const key = keys[i];
      const seq = ++reads[i];
      const start = catchUpStart(latest.current.store.lists[key], handle.pendingIds());
      const mark = events;
      const read = await readAllRows(client, registry[key].table, userId);
      if (closed || seq !== reads[i] || !live(i)) return;
      if (!read.ok) {
        latest.current.log(`${registry[key].table} read after joining failed:`, read.error);
        const timer = setTimeout(
          () => {
            retries.delete(timer);
            if (seq === reads[i]) void catchUp(i, failures + 1);
          },
          defaultReopenDelay(failures + 1),
        );
        retries.add(timer);
        return;
      }
      const fed = new Set([...fedAt[i]].filter(([, at]) => at > mark).map(([id]) => id));
      const take = catchUpTake(start, latest.current.store.lists[key], handle.pendingIds(), read.rows, fed);
      if (take.rows.length > 0 || take.removed.length > 0) handle.applyRemote(take.rows, take.removed);
    };

    const opened = openChannelFeed(feedClient, {
      label: "collections",
      token: tokenRef.current,
      bindings: keys.map((key, i) => ({
        table: registry[key].table,
        filter: `user_id=eq.${userId}`,
        onChange: (event) => {
          if (!live(i)) return;
          const { rows, removed } = feedEventToRemote(event);
          events += 1;
          for (const id of [...rows.map((r) => r.id as string), ...removed]) fedAt[i].set(id, events);
          const batch = (batches[i] ??= { rows: [], removed: [] });
          batch.rows.push(...rows);
          batch.removed.push(...removed);
          flushTimer ??= setTimeout(flushBatches, BATCH_MS);
        },
      })),
      onJoin: () => keys.forEach((_, i) => live(i) && void catchUp(i)),
      log: (m, e) => latest.current.log(m, e),
    });
    feed.current = opened;
    return () => {
      closed = true;
      for (const timer of retries) clearTimeout(timer);
      if (flushTimer !== null) clearTimeout(flushTimer);
      opened.close();
      if (feed.current === opened) feed.current = null;
    };
  }, [feedClient, client, registry, loaded, userId, hasToken]);

  useEffect(() => {
    feed.current?.setToken(token);
  }, [token]);
}
