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
  /** The records the first load read (the baseline), or null when that read failed. Read once, when the sync starts. */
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

  useEffect(() => {
    if (!ready || !userId) return;
    const { toRow, loadedRecords } = latest.current;
    const sync = new CollectionSync<R>({ table, client, userId, toRow, loaded: loadedRecords });
    syncRef.current = sync;
    sync.update(latest.current.records);
    return () => {
      sync.dispose();
      if (syncRef.current === sync) syncRef.current = null;
    };
  }, [ready, userId, table, client]);

  useEffect(() => {
    syncRef.current?.update(records);
  }, [records]);

  return useMemo(
    () => ({
      flush: (timeoutMs?: number) => syncRef.current?.flush(timeoutMs) ?? Promise.resolve(true),
      hasPending: () => syncRef.current?.hasPending() ?? false,
    }),
    [],
  );
}
