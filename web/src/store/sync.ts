// Collection synchronisation: carries the user's own additions, changes and
// removals of one collection to its table.
//
// - The baseline is the last acknowledged state: the rows as loaded, then as
//   each successful write left them. Every pass diffs the latest records
//   against it, so only rows that differ are written, each once, and only rows
//   this session knew of are ever deleted (a failed first read starts with an
//   empty baseline and can neither delete nor overwrite anything).
// - One write is in flight per collection; changes made meanwhile are
//   coalesced into the next pass, so writes reach the server in change order.
// - A failed write stays pending and is re-sent with back-off. A failed
//   multi-row upsert is split on the next attempts and rows that failed go
//   last, so one row the server refuses cannot hold back the others.
// - Deletes go in chunks of at most 100 ids.

import { type Row, type StoreClient, settle } from "./client";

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
  deleteChunkSize?: number;
}

export const DELETE_CHUNK_SIZE = 100;

/** 1 s, 2 s, 4 s, … up to 60 s. */
export const defaultRetryDelay = (failures: number): number => Math.min(60_000, 1000 * 2 ** (failures - 1));

/** JSON with object keys sorted, so equal rows compare equal as text. */
export function stableStringify(value: unknown): string {
  return JSON.stringify(value, (_, v) =>
    v && typeof v === "object" && !Array.isArray(v)
      ? Object.fromEntries(Object.keys(v).sort().map((k) => [k, (v as Record<string, unknown>)[k]]))
      : v,
  );
}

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

  /** id → row text as the server last acknowledged it. */
  private readonly baseline = new Map<string, string>();
  /** ids whose upsert failed: the row may or may not exist, so a removal deletes them too. */
  private readonly uncertain = new Set<string>();
  /** id → failed upserts, to send rows the server refused after the others. */
  private readonly rowFailures = new Map<string, number>();
  private readonly mapped = new WeakMap<R, Mapped>();
  private records: readonly R[] = [];
  private running = false;
  private failures = 0;
  private upsertLimit = Infinity;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private disposed = false;
  private waiters: ((landed: boolean) => void)[] = [];

  constructor(options: CollectionSyncOptions<R>) {
    this.table = options.table;
    this.client = options.client;
    this.userId = options.userId;
    this.toRow = options.toRow;
    this.log = options.log ?? ((message, error) => console.error(message, error));
    this.retryDelay = options.retryDelayMs ?? defaultRetryDelay;
    this.chunkSize = Math.max(1, options.deleteChunkSize ?? DELETE_CHUNK_SIZE);
    for (const record of options.loaded ?? []) {
      if (isRecord(record)) this.baseline.set(record.id, this.map(record).text);
    }
    this.records = options.loaded ?? [];
  }

  /**
   * Hand over the collection's latest records (never mutated in place: rows
   * are cached per record object). Writes start at once unless one is in
   * flight or a re-send is waiting.
   */
  update(records: readonly R[]): void {
    if (this.disposed) return;
    this.records = records;
    if (this.retryTimer === null) void this.run();
  }

  /** Some change has not yet been acknowledged. */
  hasPending(): boolean {
    if (this.running) return true;
    const { upserts, deletes } = this.diff();
    return upserts.length > 0 || deletes.length > 0;
  }

  /**
   * Resolves true once every pending write has landed; a waiting re-send is
   * started at once. With `timeoutMs`, resolves false if that takes longer.
   */
  flush(timeoutMs?: number): Promise<boolean> {
    if (!this.hasPending()) return Promise.resolve(true);
    if (this.disposed) return Promise.resolve(false);
    const landed = new Promise<boolean>((resolve) => this.waiters.push(resolve));
    if (this.retryTimer !== null) {
      clearTimeout(this.retryTimer);
      this.retryTimer = null;
      void this.run();
    }
    if (timeoutMs === undefined) return landed;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<boolean>((resolve) => (timer = setTimeout(() => resolve(false), timeoutMs)));
    return Promise.race([landed, late]).finally(() => clearTimeout(timer));
  }

  /** Stop re-sending (the session ended). Writes already sent still finish. */
  dispose(): void {
    this.disposed = true;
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

  private diff(): { upserts: [string, Mapped][]; deletes: string[] } {
    const want = new Map<string, Mapped>();
    for (const record of this.records) if (isRecord(record)) want.set(record.id, this.map(record));
    const upserts = [...want].filter(([id, m]) => this.baseline.get(id) !== m.text);
    // Rows the server refused before go after the others (stable otherwise).
    upserts.sort(([a], [b]) => (this.rowFailures.get(a) ?? 0) - (this.rowFailures.get(b) ?? 0));
    const deletes = [...new Set([...this.baseline.keys(), ...this.uncertain])].filter((id) => !want.has(id));
    return { upserts, deletes };
  }

  private async run(): Promise<void> {
    if (this.running || this.disposed) return;
    this.running = true;
    let failed = false;
    try {
      for (;;) {
        const { upserts } = this.diff();
        if (upserts.length > 0 && !(await this.upsert(upserts.slice(0, this.upsertLimit)))) failed = true;
        // Removals run even when the upsert failed; they are taken after it
        // answered, from the latest list.
        const { deletes } = this.diff();
        for (let i = 0; i < deletes.length; i += this.chunkSize) {
          if (!(await this.remove(deletes.slice(i, i + this.chunkSize)))) {
            failed = true;
            break;
          }
        }
        if (failed || this.disposed) break;
        const next = this.diff();
        if (next.upserts.length === 0 && next.deletes.length === 0) break;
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

  private async upsert(batch: [string, Mapped][]): Promise<boolean> {
    const { error } = await settle(
      this.client.from(this.table).upsert(
        batch.map(([, m]) => m.row),
        { onConflict: "id" },
      ),
    );
    if (error) {
      this.log(`${this.table} sync (upsert) failed:`, error);
      for (const [id] of batch) {
        this.uncertain.add(id);
        this.rowFailures.set(id, (this.rowFailures.get(id) ?? 0) + 1);
      }
      this.upsertLimit = Math.max(1, Math.floor(batch.length / 2));
      return false;
    }
    for (const [id, m] of batch) {
      this.baseline.set(id, m.text);
      this.uncertain.delete(id);
      this.rowFailures.delete(id);
    }
    this.upsertLimit = this.upsertLimit === Infinity ? Infinity : this.upsertLimit * 2;
    if (this.rowFailures.size === 0) this.upsertLimit = Infinity;
    return true;
  }

  private async remove(ids: string[]): Promise<boolean> {
    const { error } = await settle(
      this.client.from(this.table).delete().eq("user_id", this.userId).in("id", ids),
    );
    if (error) {
      this.log(`${this.table} sync (delete) failed:`, error);
      return false;
    }
    for (const id of ids) {
      this.baseline.delete(id);
      this.uncertain.delete(id);
      this.rowFailures.delete(id);
    }
    return true;
  }

  private settleWaiters(landed: boolean): void {
    const waiters = this.waiters;
    this.waiters = [];
    for (const w of waiters) w(landed);
  }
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
