// Wires one collection of App's state to its CollectionSync.
import { useEffect, useMemo, useRef } from "react";
import { type Row, type StoreClient, settle } from "./client";
import type { ColumnKinds } from "./changes";
import { CollectionSync, type SyncRecord, mergeRemote } from "./sync";

export interface CollectionSyncHandle {
  /** Resolves true once every pending write landed (false after `timeoutMs`). */
  flush(timeoutMs?: number): Promise<boolean>;
  hasPending(): boolean;
  /** Rows with a change not yet acknowledged. */
  pendingIds(): Set<string>;
  /**
   * Apply remote rows (a change-feed event, a reload of rows another user may
   * write) and remotely deleted ids to the collection and to what the sync
   * knows together: they are never written back, and a pending local edit
   * stays laid over them. Needs `setRecords` and `fromRow`.
   */
  applyRemote(rows: readonly Row[], removedIds?: readonly string[]): void;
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
  /** The collection's setter: rows deleted elsewhere are dropped, remote rows applied. */
  setRecords?: (update: (list: R[]) => R[]) => void;
  /** Reads a remote row (for `applyRemote`). */
  fromRow?: (row: Row) => R;
  /** Columns changed entry by entry; by default from the table's name. */
  columnKinds?: ColumnKinds;
  /** A change was refused by the backend and will not be saved (the rows shown are put back as stored). */
  onRefused?: () => void;
  /** The collection is not read yet: its edits are kept in storage and sent once this turns false. */
  held?: boolean;
}

export function useCollectionSync<R extends SyncRecord>(options: UseCollectionSyncOptions<R>): CollectionSyncHandle {
  const { table, client, userId, ready, records } = options;
  const latest = useRef(options);
  latest.current = options;
  const syncRef = useRef<CollectionSync<R> | null>(null);
  // Until the loaded records show up in App's list, a list without them is
  // the starting empty state, not the user's removals: it is not handed on.
  const armed = useRef(false);
  // The list last handed on: until App's list is rendered again it is the newest the sync knows of.
  const handed = useRef<readonly R[] | null>(null);
  const handOn = (sync: CollectionSync<R>, list: readonly R[]) => {
    if (!armed.current) {
      const ids = new Set(list.map((r) => r?.id));
      armed.current = (latest.current.loadedRecords ?? []).every((r) => ids.has(r.id));
    }
    // Handed already (a remote change may have been taken since, which that list does not show).
    if (!armed.current || list === handed.current) return;
    handed.current = list;
    sync.update(list);
  };

  const apply = (rows: readonly Row[], removedIds: readonly string[] = []) => {
    const { setRecords, fromRow, toRow, userId: uid } = latest.current;
    if (!setRecords || !fromRow) throw new Error(`${latest.current.table}: applyRemote needs setRecords and fromRow`);
    const sync = syncRef.current;
    // Before the first load is applied there is nothing to merge into: that load reads them.
    if (!sync || !uid) return;
    // What is shown now is handed over first, so no local edit is taken for remote. A list shown
    // before an earlier remote change was laid over it (several arriving before App renders again)
    // is not handed over again: it would undo that change, and write the undoing back.
    if (latest.current.records !== handed.current) handOn(sync, latest.current.records);
    const take = sync.takeRemote(rows, removedIds, fromRow);
    setRecords((list) => mergeRemote(list, take, (r) => toRow(r, uid), fromRow));
  };

  useEffect(() => {
    if (!ready || !userId) return;
    const { toRow, loadedRecords, columnKinds, held } = latest.current;
    const onGone = (ids: string[]) => {
      const gone = new Set(ids);
      latest.current.setRecords?.((list) => list.filter((r) => !gone.has(r?.id)));
    };
    const onRefused = (ids: string[]) => {
      latest.current.onRefused?.();
      void readBack(ids);
    };
    // The refused rows as stored replace what is shown; a row never stored leaves.
    const readBack = async (ids: string[]) => {
      const rows: Row[] = [];
      const absent: string[] = [];
      for (const id of ids) {
        const { data, error } = await settle(client.from(table).select("*").eq("id", id).maybeSingle());
        if (error) {
          console.error(`${table} read after refusal failed:`, error);
          return;
        }
        if (data && typeof data === "object") rows.push(data as Row);
        else absent.push(id);
      }
      if (syncRef.current === sync && latest.current.setRecords && latest.current.fromRow) apply(rows, absent);
    };
    const sync = new CollectionSync<R>({
      table,
      client,
      userId,
      toRow,
      loaded: loadedRecords,
      columnKinds,
      onGone,
      onRefused,
      held,
    });
    syncRef.current = sync;
    armed.current = false;
    handed.current = null;
    handOn(sync, latest.current.records);
    return () => {
      sync.dispose();
      if (syncRef.current === sync) syncRef.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the rest is read from `latest` when the sync starts
  }, [ready, userId, table, client]);

  useEffect(() => {
    if (!options.held) syncRef.current?.release();
  }, [options.held]);

  useEffect(() => {
    if (syncRef.current) handOn(syncRef.current, records);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- handOn reads only refs
  }, [records]);

  return useMemo(
    () => ({
      flush: (timeoutMs?: number) => syncRef.current?.flush(timeoutMs) ?? Promise.resolve(true),
      hasPending: () => syncRef.current?.hasPending() ?? false,
      pendingIds: () => new Set((syncRef.current?.pendingChanges() ?? []).map((c) => c.id)),
      applyRemote: apply,
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- apply and handOn read only refs
    [],
  );
}
