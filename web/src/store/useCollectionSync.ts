// Wires one collection of App's state to its CollectionSync.
import { useEffect, useMemo, useRef } from "react";
import type { Row, StoreClient } from "./client";
import { CollectionSync, type SyncRecord } from "./sync";

export interface CollectionSyncHandle {
  /** Resolves true once every pending write landed (false after `timeoutMs`). */
  flush(timeoutMs?: number): Promise<boolean>;
  hasPending(): boolean;
}

export interface UseCollectionSyncOptions<R extends SyncRecord> {
  table: string;
  client: StoreClient;
  /** The signed-in user's id; nothing syncs without one. */
  userId: string | null | undefined;
  /** The first load has applied its results (`loaded`). */
  ready: boolean;
  /**
   * The records the first load read (the baseline), or null when that read
   * failed. Read once, when the sync starts; changes are handed on only once
   * App's list holds them.
   */
  loadedRecords: readonly R[] | null;
  toRow: (record: R, userId: string) => Row;
  /** The collection as App holds it now. */
  records: readonly R[];
}

export function useCollectionSync<R extends SyncRecord>(options: UseCollectionSyncOptions<R>): CollectionSyncHandle {
  const { table, client, userId, ready, records } = options;
  const latest = useRef(options);
  latest.current = options;
  const syncRef = useRef<CollectionSync<R> | null>(null);
  // Until the loaded records show up in App's list, a list without them is
  // the starting empty state, not the user's removals: it is not handed on.
  const armed = useRef(false);
  const handOn = (sync: CollectionSync<R>, list: readonly R[]) => {
    if (!armed.current) {
      const ids = new Set(list.map((r) => r?.id));
      armed.current = (latest.current.loadedRecords ?? []).every((r) => ids.has(r.id));
    }
    if (armed.current) sync.update(list);
  };

  useEffect(() => {
    if (!ready || !userId) return;
    const { toRow, loadedRecords } = latest.current;
    const sync = new CollectionSync<R>({ table, client, userId, toRow, loaded: loadedRecords });
    syncRef.current = sync;
    armed.current = false;
    handOn(sync, latest.current.records);
    return () => {
      sync.dispose();
      if (syncRef.current === sync) syncRef.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- handOn reads only refs
  }, [ready, userId, table, client]);

  useEffect(() => {
    if (syncRef.current) handOn(syncRef.current, records);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- handOn reads only refs
  }, [records]);

  return useMemo(
    () => ({
      flush: (timeoutMs?: number) => syncRef.current?.flush(timeoutMs) ?? Promise.resolve(true),
      hasPending: () => syncRef.current?.hasPending() ?? false,
    }),
    [],
  );
}
