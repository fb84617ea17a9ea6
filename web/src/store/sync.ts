// Collection synchronisation: carries the user's own additions, changes and
// removals of one collection to its table.
//
// - Each hand-over of the collection is compared with the rows this sync last
//   accounted for ("known"); what the user changed becomes field-level changes
//   (changes.ts) queued in order: an insert only for a row never stored, an
//   update of the changed columns only, one entry of a task's days or counts,
//   a delete. Nothing is derived from the whole row, so another device's edit
//   of another field survives, and a change back after a lost answer is a
//   change of its own.
// - One request is in flight per collection; it carries the queue's head (at
//   most 100 changes). A change leaves the queue only once answered; a failed
//   or unanswered request keeps it and it is re-sent, with back-off, under its
//   own id (the backend applies an id once).
// - An update that finds no row (deleted elsewhere) changes nothing: the row
//   is dropped here too and never inserted again.
// - A change refused for what it holds (a value out of the column's range)
//   is dropped, as a re-send would be refused too; the row as stored is read
//   back in its place (`onRefused`).
// - The queue is kept in the page's storage (journal.ts) and goes out as one
//   keepalive batch when the page leaves (pageLeave.ts).
// - A remote change (`mergeRemote`) updates what is known, with the queued
//   changes laid over it, so it is neither written back nor overwrites them.
// - Each edit's changes carry when it was made (clock.ts): per field the
//   backend keeps the newest, so a change held back (in flight, in back-off,
//   replayed at the next start) lands without undoing a later edit elsewhere.
//   A queued change whose time this device does not believe (kept from a
//   clock pushed far ahead, or unreadable) is stamped again before it goes,
//   rather than sent to be refused and lost.
// - A sync starts with what earlier pages left in storage at the head of its
//   queue (`adoptPending`); a collection whose read failed is `held`: its
//   edits are kept, and go out once it is read.

import { type Row, type StoreClient } from "./client";
import {
  type Change,
  type ColumnKinds,
  type NewId,
  applyChange,
  defaultColumnKinds,
  randomChangeId,
  rowChanges,
  sendChanges,
  stableStringify,
  withBelievableTimes,
} from "./changes";
import { adoptPending, recordPending } from "./journal";
import { nextTime, observeRows } from "./clock";
import { registerLeaveSource } from "./pageLeave";

export { stableStringify } from "./changes";

export interface SyncRecord {
  id: string;
}

export interface CollectionSyncOptions<R extends SyncRecord> {
  table: string;
  client: StoreClient;
  userId: string;
  toRow: (record: R, userId: string) => Row;
  /** The records as the first load read them, or null when that read failed. */
  loaded: readonly R[] | null;
  log?: (message: string, error: unknown) => void;
  /** Delay before re-sending after the n-th consecutive failure (n from 1). */
  retryDelayMs?: (failures: number) => number;
  /** Changes per request (deletes included: at most 100 ids per request). */
  deleteChunkSize?: number;
  /** Columns changed entry by entry; by default from the table's name. */
  columnKinds?: ColumnKinds;
  /** Rows found deleted elsewhere: drop them from the collection. */
  onGone?: (ids: string[]) => void;
  /**
   * Rows with a change the backend refused for what it holds (out of range, too long, a failed
   * check): the change is dropped, as a re-send would be refused again, and the row as stored is
   * to be read back in its place.
   */
  onRefused?: (ids: string[]) => void;
  /** Keep the queue in the page's storage and send it as the page leaves (default true). */
  persist?: boolean;
  newId?: NewId;
  /** The time of a change made now (clock.ts). */
  clock?: () => string;
  /**
   * The collection's read failed: its edits are queued and kept in storage,
   * and this sync sends none until `release` (the read succeeded). Like any
   * pending change they still go in the page-leave batch and the next start's
   * replay.
   */
  held?: boolean;
}

export const DELETE_CHUNK_SIZE = 100;

/** 1 s, 2 s, 4 s, … up to 60 s. */
export const defaultRetryDelay = (failures: number): number => Math.min(60_000, 1000 * 2 ** (failures - 1));

interface Mapped {
  row: Row;
  text: string;
}

export class CollectionSync<R extends SyncRecord> {
  private readonly table: string;
  private readonly client: StoreClient;
  private readonly userId: string;
  private readonly toRow: (record: R, userId: string) => Row;
  private readonly log: (message: string, error: unknown) => void;
  private readonly retryDelay: (failures: number) => number;
  private readonly chunkSize: number;
  private readonly kinds: ColumnKinds;
  private readonly onGone: (ids: string[]) => void;
  private readonly onRefused: (ids: string[]) => void;
  private readonly persist: boolean;
  private readonly newId: NewId;
  private readonly clock: () => string;
  private held: boolean;

  /** id → the row as this sync last accounted for it (acknowledged, or with its changes queued). */
  private readonly known = new Map<string, Row>();
  /** ids of the collection as last handed over. */
  private handed = new Set<string>();
  /** id → the record object last handed over (or taken from remote). */
  private readonly lastHanded = new Map<string, R>();
  /** Rows deleted elsewhere: never inserted again. */
  private readonly gone = new Set<string>();
  /** Changes not yet acknowledged, in order. */
  private queue: Change[] = [];
  private readonly mapped = new WeakMap<R, Mapped>();
  private running = false;
  private failures = 0;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;
  private waiters: ((landed: boolean) => void)[] = [];
  private readonly unregister: () => void;

  constructor(options: CollectionSyncOptions<R>) {
    this.table = options.table;
    this.client = options.client;
    this.userId = options.userId;
    this.toRow = options.toRow;
    this.log = options.log ?? ((message, error) => console.error(message, error));
    this.retryDelay = options.retryDelayMs ?? defaultRetryDelay;
    this.chunkSize = Math.max(1, options.deleteChunkSize ?? DELETE_CHUNK_SIZE);
    this.kinds = options.columnKinds ?? defaultColumnKinds[options.table] ?? {};
    this.onGone = options.onGone ?? (() => undefined);
    this.onRefused = options.onRefused ?? (() => undefined);
    this.persist = options.persist ?? true;
    this.newId = options.newId ?? randomChangeId;
    this.clock = options.clock ?? (() => nextTime());
    this.held = options.held ?? false;
    for (const record of options.loaded ?? []) {
      if (isRecord(record)) {
        this.known.set(record.id, this.map(record).row);
        this.handed.add(record.id);
        this.lastHanded.set(record.id, record);
      }
    }
    // What this page or a page before it left unsent goes first, in order, before this page's own edits.
    if (this.persist) this.queue = adoptPending(this.userId, this.table);
    this.unregister = this.persist ? registerLeaveSource(this) : () => undefined;
  }

  /**
   * Hand over the collection's latest records (never mutated in place: rows
   * are cached per record object). Writes start at once unless one is in
   * flight or a re-send is waiting.
   */
  update(records: readonly R[]): void {
    if (this.disposed) return;
    const ids = new Set<string>();
    const added: Change[] = [];
    for (const record of records) {
      if (!isRecord(record) || this.gone.has(record.id)) continue;
      ids.add(record.id);
      this.lastHanded.set(record.id, record);
      const { row } = this.map(record);
      const before = this.known.get(record.id);
      if (before === row) continue;
      added.push(...rowChanges(this.table, record.id, before, row, this.kinds, this.newId));
      this.known.set(record.id, row);
    }
    // Only rows handed over before and gone now were removed by the user.
    for (const id of this.handed) {
      if (ids.has(id) || !this.known.has(id)) continue;
      added.push(...rowChanges(this.table, id, this.known.get(id), undefined, this.kinds, this.newId));
      this.known.delete(id);
      this.lastHanded.delete(id);
    }
    this.handed = ids;
    if (added.length > 0) {
      // One edit, one time: the backend applies it only over fields changed before it.
      const at = this.clock();
      this.enqueue(added.map((c) => ({ ...c, at })));
    }
    if (this.retryTimer === null && this.queue.length > 0) void this.run();
  }

  /** The collection was read: what was queued meanwhile goes out now. */
  release(): void {
    if (!this.held) return;
    this.held = false;
    if (this.retryTimer === null && this.queue.length > 0) void this.run();
  }

  /**
   * Take remote rows (a change feed, a reload of rows other users write) and
   * ids deleted remotely into what this sync knows, with its queued changes
   * laid over them, so they are never written back. Hand over the collection
   * as shown first (`update`). The collection to show is then made by
   * `mergeRemote` from the answer.
   */
  takeRemote(rows: readonly Row[], removed: readonly string[], fromRow: (row: Row) => R): RemoteTake<R> {
    const gone = new Set(removed);
    const previous = new Map<string, R | undefined>();
    observeRows(rows);
    for (const id of gone) {
      this.gone.add(id);
      this.known.delete(id);
      this.handed.delete(id);
      this.lastHanded.delete(id);
    }
    if (gone.size > 0) this.dropQueued((c) => gone.has(c.id));
    const merged = new Map<string, { record: R; row: Row }>();
    for (const remote of rows) {
      const id = typeof remote?.id === "string" ? remote.id : "";
      if (!id || gone.has(id)) continue;
      // Removed here (its delete queued) stays removed.
      if (this.queue.some((c) => c.id === id && c.kind === "delete")) continue;
      let row: Row | null = { ...remote };
      for (const c of this.queue) if (c.id === id) row = applyChange(row, c);
      if (!row) continue;
      const record = fromRow(row);
      previous.set(id, this.lastHanded.get(id));
      this.known.set(id, this.map(record).row);
      this.lastHanded.set(id, record);
      this.gone.delete(id);
      // Not counted as handed over until a list holding it is: a list shown before it was laid
      // over (a hand-over still on its way) does not remove it.
      merged.set(id, { record, row });
    }
    return { merged, previous, removed: gone };
  }

  /** Some change has not yet been acknowledged. */
  hasPending(): boolean {
    return this.queue.length > 0;
  }

  /** Every change not yet acknowledged, in flight or not. */
  pendingChanges(): Change[] {
    return [...this.queue];
  }

  /**
   * Resolves true once every pending write has landed; a waiting re-send is
   * started at once. With `timeoutMs`, resolves false if that takes longer.
   */
  flush(timeoutMs?: number): Promise<boolean> {
    if (!this.hasPending()) return Promise.resolve(true);
    // Held: nothing goes out before the collection is read; the queue stays in storage.
    if (this.disposed || this.held) return Promise.resolve(false);
    const landed = new Promise<boolean>((resolve) => this.waiters.push(resolve));
    if (this.retryTimer !== null) {
      clearTimeout(this.retryTimer);
      this.retryTimer = null;
    }
    void this.run();
    if (timeoutMs === undefined) return landed;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<boolean>((resolve) => (timer = setTimeout(() => resolve(false), timeoutMs)));
    return Promise.race([landed, late]).finally(() => clearTimeout(timer));
  }

  /** Stop sending (the session ended). The queue stays in storage for the user's next start. */
  dispose(): void {
    this.disposed = true;
    this.unregister();
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.settleWaiters(false);
  }

  private map(record: R): Mapped {
    let m = this.mapped.get(record);
    if (!m) {
      const row = this.toRow(record, this.userId);
      m = { row, text: stableStringify(row) };
      this.mapped.set(record, m);
    }
    return m;
  }

  private enqueue(changes: Change[]): void {
    this.queue.push(...changes);
    this.record();
  }

  private dropQueued(drop: (c: Change) => boolean): void {
    const before = this.queue.length;
    this.queue = this.queue.filter((c) => !drop(c));
    if (this.queue.length !== before) this.record();
  }

  private record(): void {
    if (this.persist) recordPending(this.userId, this.table, this.queue);
  }

  /** The first `count` queued changes carry times the backend takes (`withBelievableTimes`). */
  private restamp(count: number): void {
    const head = this.queue.slice(0, count);
    const stamped = withBelievableTimes(head, this.clock);
    if (stamped === head) return;
    this.queue = [...stamped, ...this.queue.slice(count)];
    this.record();
  }

  private async run(): Promise<void> {
    if (this.running || this.disposed || this.held) return;
    this.running = true;
    let failed = false;
    try {
      while (this.queue.length > 0 && !this.disposed) {
        this.restamp(this.chunkSize);
        const batch = this.queue.slice(0, this.chunkSize);
        const sent = await sendChanges(this.client, batch);
        if (!sent.ok) {
          // No answer, or a failure: the outcome is unknown, so the changes stay queued under their ids.
          this.log(`${this.table} sync failed:`, sent.error);
          failed = true;
          break;
        }
        const missing: string[] = [];
        const refused = new Set<string>();
        for (const change of batch) {
          const result = sent.results.get(change.change);
          if (result?.status === "missing" && change.kind !== "delete") missing.push(change.id);
          if (result?.status === "refused") {
            this.log(`${this.table} sync (${change.kind}) refused:`, result.error);
            refused.add(change.id);
          }
        }
        const answered = new Set(batch.map((c) => c.change));
        const lost = new Set(missing);
        this.dropQueued((c) => answered.has(c.change) || lost.has(c.id));
        if (lost.size > 0) {
          for (const id of lost) {
            this.gone.add(id);
            this.known.delete(id);
            this.handed.delete(id);
          }
          this.onGone([...lost]);
        }
        if (refused.size > 0) this.onRefused([...refused]);
      }
    } finally {
      this.running = false;
    }
    if (this.disposed) return;
    if (failed) {
      this.failures += 1;
      this.retryTimer = setTimeout(() => {
        this.retryTimer = null;
        void this.run();
      }, this.retryDelay(this.failures));
    } else {
      this.failures = 0;
      if (!this.hasPending()) this.settleWaiters(true);
    }
  }

  private settleWaiters(landed: boolean): void {
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) w(landed);
  }
}

/** What `takeRemote` took: the merged remote rows, and the records handed over before them. */
export interface RemoteTake<R> {
  merged: Map<string, { record: R; row: Row }>;
  previous: Map<string, R | undefined>;
  removed: Set<string>;
}

/**
 * The collection to show after `takeRemote` (pure, for a state updater): the
 * remote rows replace theirs and new ones are added, except that an edit
 * made after the last hand-over keeps its changed columns on top.
 */
export function mergeRemote<R extends SyncRecord>(
  list: readonly R[],
  take: RemoteTake<R>,
  toRow: (record: R) => Row,
  fromRow: (row: Row) => R,
): R[] {
  const out: R[] = [];
  const seen = new Set<string>();
  for (const record of list) {
    if (!isRecord(record) || take.removed.has(record.id)) continue;
    seen.add(record.id);
    const m = take.merged.get(record.id);
    const before = take.previous.get(record.id);
    if (!m) out.push(record);
    else if (!before || before === record) out.push(m.record);
    else {
      const mine = toRow(record);
      const was = toRow(before);
      const row = { ...m.row };
      for (const column of Object.keys(mine)) {
        if (stableStringify(mine[column] ?? null) !== stableStringify(was[column] ?? null)) row[column] = mine[column];
      }
      out.push(fromRow(row));
    }
  }
  for (const [id, m] of take.merged) if (!seen.has(id)) out.push(m.record);
  return out;
}

const isRecord = (r: unknown): r is SyncRecord =>
  !!r && typeof r === "object" && typeof (r as SyncRecord).id === "string" && (r as SyncRecord).id !== "";

export const createCollectionSync = <R extends SyncRecord>(options: CollectionSyncOptions<R>): CollectionSync<R> =>
  new CollectionSync(options);

/**
 * Wait for every handle's pending writes (sign-out awaits this). Resolves true
 * when all landed; with `timeoutMs`, false if some had not by then.
 */
export async function flushAll(
  handles: readonly { flush(): Promise<boolean> }[],
  timeoutMs?: number,
): Promise<boolean> {
  const all = Promise.all(handles.map((h) => h.flush())).then((results) => results.every(Boolean));
  if (timeoutMs === undefined) return all;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<boolean>((resolve) => (timer = setTimeout(() => resolve(false), timeoutMs)));
  return Promise.race([all, late]).finally(() => clearTimeout(timer));
}
