// App's collections as one piece of state, each wired to its sync through the registry. A
// collection whose first read failed offers a retry; until it is read its sync is held: what the
// user adds and changes meanwhile is queued and kept in storage (so a reload or a close loses
// none of it) and sent once the read succeeds. Its empty list is not the user's removals.
import { useCallback, useMemo, useRef, useState, type SetStateAction } from "react";
import type { StoreClient } from "./client";
import {
  type CollectionLists,
  type CollectionRegistry,
  type PlanCollections,
  collectionKeys,
  emptyLists,
} from "./collections";
import { stateContext } from "../ui/stateContext";
import { type LoadedLists, readAllRows } from "./firstLoad";
import type { SyncRecord } from "./sync";
import { flushAll } from "./sync";
import { type CollectionSyncHandle, useCollectionSync } from "./useCollectionSync";

export type ListSetters<C extends CollectionRegistry> = {
  [K in keyof C]: (value: SetStateAction<CollectionLists<C>[K]>) => void;
};

export interface CollectionsHandle<C extends CollectionRegistry> {
  lists: CollectionLists<C>;
  set: ListSetters<C>;
  /** Puts the first load's lists in place; a null list is one whose read failed. */
  applyLoaded(loaded: Partial<LoadedLists<C>>): void;
  /** Collections whose read failed, in registry order. */
  failed: (keyof C & string)[];
  /** Reads one failed collection again; true once it is read. */
  retry(key: keyof C & string): Promise<boolean>;
  /** Collections with a change the backend refused (not saved; what is shown is put back as stored). */
  refused: (keyof C & string)[];
  /** The user has read the notice of refused changes. */
  dismissRefused(): void;
  /** Every pending write of every collection (sign-out, page leave). */
  flush(timeoutMs?: number): Promise<boolean>;
  handles: CollectionSyncHandle[];
}

export interface UseCollectionsOptions {
  client: StoreClient;
  userId: string | null | undefined;
  /** The first load has applied its results (`loaded`). */
  loaded: boolean;
}

type Baselines<C extends CollectionRegistry> = { [K in keyof C]?: CollectionLists<C>[K] };

export function useCollections<C extends CollectionRegistry>(
  registry: C,
  { client, userId, loaded }: UseCollectionsOptions,
): CollectionsHandle<C> {
  // Fixed for the mount: the number of syncs below never changes.
  const [keys] = useState(() => collectionKeys(registry));
  const [lists, setLists] = useState<CollectionLists<C>>(() => emptyLists(registry));
  // What each collection's read gave (the sync's baseline); absent while unread.
  const [baselines, setBaselines] = useState<Baselines<C>>({});
  const [failed, setFailed] = useState<(keyof C & string)[]>([]);
  const [refused, setRefused] = useState<(keyof C & string)[]>([]);
  const dismissRefused = useCallback(() => setRefused([]), []);
  const latest = useRef(lists);
  latest.current = lists;
  // The sync handles, for a retry to hand the read rows to.
  const syncHandles = useRef<CollectionSyncHandle[]>([]);
  const baselinesRef = useRef(baselines);
  baselinesRef.current = baselines;

  const set = useMemo(() => {
    const out = {} as ListSetters<C>;
    for (const key of keys) {
      out[key] = (value) =>
        setLists((prev) => {
          const next =
            typeof value === "function"
              ? (value as (p: CollectionLists<C>[typeof key]) => CollectionLists<C>[typeof key])(prev[key])
              : value;
          return next === prev[key] ? prev : { ...prev, [key]: next };
        });
    }
    return out;
  }, [keys]);

  const applyLoaded = useCallback(
    (loadedLists: Partial<LoadedLists<C>>) => {
      const read = keys.filter((k) => loadedLists[k]);
      // A collection read on an earlier round keeps what it holds when this round's read fails.
      setFailed((prev) => keys.filter((k) => !loadedLists[k] && (prev.includes(k) || !(k in baselinesRef.current))));
      setLists((prev) => {
        const next = { ...prev };
        for (const k of read) next[k] = loadedLists[k] as CollectionLists<C>[typeof k];
        return next;
      });
      setBaselines((prev) => {
        const next = { ...prev };
        for (const k of read) next[k] = loadedLists[k] as CollectionLists<C>[typeof k];
        return next;
      });
    },
    [keys],
  );
  const retry = useCallback(
    async (key: keyof C & string) => {
      if (!userId) return false;
      const entry = registry[key];
      const read = await readAllRows(client, entry.table, userId);
      if (!read.ok) {
        console.error(`${entry.table} load failed:`, read.error);
        return false;
      }
      // Taken in as remote rows: records added while the read was failing stay, with what was
      // queued for them laid over, and the held sync sends its queue once the collection is read.
      syncHandles.current[keys.indexOf(key)]?.applyRemote(read.rows);
      const rows = read.rows.map((row) => entry.fromRow(row)) as CollectionLists<C>[typeof key];
      // The stored rows first, in their order, then what was added meanwhile.
      const order = new Map(rows.map((r: SyncRecord, i: number) => [r.id, i]));
      const rank = (r: SyncRecord) => order.get(r?.id) ?? order.size;
      set[key]((list) => [...list].sort((a, b) => rank(a) - rank(b)) as CollectionLists<C>[typeof key]);
      setBaselines((prev) => ({ ...prev, [key]: rows }));
      setFailed((prev) => prev.filter((k) => k !== key));
      return true;
    },
    [client, userId, registry, keys, set],
  );

  const handles: CollectionSyncHandle[] = [];
  for (const key of keys) {
    const entry = registry[key];
    const baseline = baselines[key];
    const unread = failed.includes(key);
    // eslint-disable-next-line react-hooks/rules-of-hooks -- one sync per registry entry; the keys are fixed for the mount, so the calls keep their order
    const handle = useCollectionSync({
      table: entry.table,
      client,
      userId,
      ready: loaded && !!userId && (baseline !== undefined || unread),
      loadedRecords: baseline ?? null,
      held: unread,
      toRow: entry.toRow,
      records: lists[key],
      // Rows deleted elsewhere are dropped, and remote rows applied, through the collection's setter.
      setRecords: set[key] as unknown as (update: (list: SyncRecord[]) => SyncRecord[]) => void,
      fromRow: entry.fromRow,
      onRefused: () =>
        setRefused((prev) => (prev.includes(key) ? prev : keys.filter((k) => k === key || prev.includes(k)))),
    });
    handles.push(handle);
  }
  // The sync handles are stable for the mount; so is this list.
  const [stableHandles] = useState(handles);
  syncHandles.current = stableHandles;
  const flush = useCallback((timeoutMs?: number) => flushAll(stableHandles, timeoutMs), [stableHandles]);

  return { lists, set, applyLoaded, failed, retry, refused, dismissRefused, flush, handles: stableHandles };
}

/** The planner's collections as the shell holds them: lists, setters, failures and retries. */
export type PlanStore = CollectionsHandle<PlanCollections>;
export const [CollectionsProvider, useCollectionsState] = stateContext<PlanStore>("Collections");
