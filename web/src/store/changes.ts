// Field-level changes: what the store sends instead of whole rows. A change
// carries only what the user changed, so another device's edit of another
// field (or another day of the same task) survives it. Each change has its own
// id; the backend's `apply_changes` applies an id once, so a batch re-sent
// after a lost answer, or replayed at the next start, applies nothing twice.

import { type Row, type StoreClient, settle } from "./client";
import { believable, nextTime } from "./clock";

export type ChangeKind = "insert" | "update" | "delete" | "date_add" | "date_remove" | "count_set";

export interface Change {
  /** The change's own id (a UUID). */
  change: string;
  table: string;
  /** The row's id. */
  id: string;
  kind: ChangeKind;
  /** insert: the whole row; update: the changed columns. */
  values?: Row;
  /** date_add, date_remove, count_set: the column. */
  column?: string;
  /** count_set: the map's key. */
  key?: string;
  /** date_add, date_remove: the entry; count_set: the count, or null to remove it. */
  value?: unknown;
  /** When it was made (clock.ts); per field, the backend applies a change only over older ones. */
  at?: string;
}

export type ChangeStatus = "ok" | "missing" | "refused";

export interface ChangeResult {
  status: ChangeStatus;
  error?: string;
}

/** Columns changed entry by entry instead of as a whole. */
export interface ColumnKinds {
  /** Lists of texts: one entry added or removed (a task's completed days). */
  lists?: readonly string[];
  /** Maps of counts: one key set or removed (a counted task's progress per day). */
  counts?: readonly string[];
}

export const defaultColumnKinds: Readonly<Record<string, ColumnKinds>> = {
  tasks: { lists: ["completed_dates"], counts: ["progress"] },
};

export const CHANGE_PROCEDURE = "apply_changes";

export type NewId = () => string;
export const randomChangeId: NewId = () => crypto.randomUUID();

/** JSON with object keys sorted, so equal values compare equal as text. */
export function stableStringify(value: unknown): string {
  return JSON.stringify(value, (_, v) =>
    v && typeof v === "object" && !Array.isArray(v)
      ? Object.fromEntries(
          Object.keys(v)
            .sort()
            .map((k) => [k, (v as Record<string, unknown>)[k]]),
        )
      : v,
  );
}

const asList = (v: unknown): string[] => (Array.isArray(v) ? v.map(String) : []);
const asMap = (v: unknown): Record<string, unknown> =>
  v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

/**
 * The changes that turn `before` into `after` (either may be absent: an
 * insert or a delete). Ordinary columns go in one update of the changed
 * columns; list and count columns change entry by entry.
 */
export function rowChanges(
  table: string,
  id: string,
  before: Row | undefined,
  after: Row | undefined,
  kinds: ColumnKinds = defaultColumnKinds[table] ?? {},
  newId: NewId = randomChangeId,
): Change[] {
  if (!after) return before ? [{ change: newId(), table, id, kind: "delete" }] : [];
  if (!before) return [{ change: newId(), table, id, kind: "insert", values: { ...after } }];
  const lists = new Set(kinds.lists ?? []);
  const counts = new Set(kinds.counts ?? []);
  const changes: Change[] = [];
  const values: Row = {};
  for (const column of new Set([...Object.keys(before), ...Object.keys(after)])) {
    if (column === "id" || column === "user_id") continue;
    const was = before[column];
    const now = after[column];
    if (lists.has(column)) {
      const old = new Set(asList(was));
      const fresh = new Set(asList(now));
      for (const v of fresh)
        if (!old.has(v)) changes.push({ change: newId(), table, id, kind: "date_add", column, value: v });
      for (const v of old)
        if (!fresh.has(v)) changes.push({ change: newId(), table, id, kind: "date_remove", column, value: v });
    } else if (counts.has(column)) {
      const old = asMap(was);
      const fresh = asMap(now);
      for (const key of new Set([...Object.keys(old), ...Object.keys(fresh)])) {
        const value = fresh[key] ?? null;
        if (stableStringify(old[key] ?? null) !== stableStringify(value)) {
          changes.push({ change: newId(), table, id, kind: "count_set", column, key, value });
        }
      }
    } else if (stableStringify(was ?? null) !== stableStringify(now ?? null)) {
      values[column] = now ?? null;
    }
  }
  if (Object.keys(values).length > 0) changes.unshift({ change: newId(), table, id, kind: "update", values });
  return changes;
}

/** The field a change of a list entry or a count key is timed under, as the backend names it. */
export const entryField = (change: Change): string =>
  `${change.column}:${String(change.kind === "count_set" ? change.key : change.value)}`;

/** The row's field times, when it keeps them. */
const fieldTimes = (row: Row | null): Record<string, unknown> | null => {
  const times = row?.change_times;
  return times && typeof times === "object" && !Array.isArray(times) ? (times as Record<string, unknown>) : null;
};
const newer = (times: Record<string, unknown>, field: string, at: string): boolean => {
  const t = times[field];
  return typeof t !== "string" || t < at;
};

/**
 * `row` as the change leaves it (null: deleted). The backend does the same:
 * on a row with field times, a timed change leaves alone each field changed
 * later than it was made.
 */
export function applyChange(row: Row | null, change: Change): Row | null {
  const times = fieldTimes(row);
  if (!times || change.at === undefined || change.kind === "insert" || change.kind === "delete")
    return applyUntimed(row, change);
  const at = change.at;
  if (change.kind === "update") {
    const values = Object.fromEntries(
      Object.entries(change.values ?? {}).filter(([k]) => k !== "change_times" && newer(times, k, at)),
    );
    if (Object.keys(values).length === 0) return row;
    const stamped = { ...times, ...Object.fromEntries(Object.keys(values).map((k) => [k, at])) };
    return { ...(applyUntimed(row, { ...change, values }) as Row), change_times: stamped };
  }
  const field = entryField(change);
  if (!newer(times, field, at)) return row;
  const next = applyUntimed(row, change);
  return next && { ...next, change_times: { ...times, [field]: at } };
}

function applyUntimed(row: Row | null, change: Change): Row | null {
  switch (change.kind) {
    case "insert":
      return row ?? { ...change.values, id: change.id };
    case "delete":
      return null;
    case "update":
      return row ? { ...row, ...change.values } : null;
    case "date_add":
    case "date_remove": {
      if (!row) return null;
      const column = change.column as string;
      const list = asList(row[column]);
      const value = String(change.value);
      const next =
        change.kind === "date_add" ? (list.includes(value) ? list : [...list, value]) : list.filter((v) => v !== value);
      return { ...row, [column]: next };
    }
    case "count_set": {
      if (!row) return null;
      const column = change.column as string;
      const map = { ...asMap(row[column]) };
      if (change.value === null || change.value === undefined) delete map[change.key as string];
      else map[change.key as string] = change.value;
      return { ...row, [column]: map };
    }
  }
}

/**
 * The changes with every time this device does not believe (unreadable, or far ahead of its wall
 * clock: stamped by a clock a made-up time had pushed) replaced by a new one, so the backend takes
 * them instead of refusing them. The changes of one edit keep sharing one time. The same array when
 * none needed it.
 */
export function withBelievableTimes(
  changes: readonly Change[],
  stamp: () => string = () => nextTime(),
): readonly Change[] {
  const now = Date.now();
  const fresh = new Map<unknown, string>();
  let out: Change[] | null = null;
  changes.forEach((c, i) => {
    if (c.at === undefined || believable(c.at, now)) return;
    let at = fresh.get(c.at);
    if (at === undefined) fresh.set(c.at, (at = stamp()));
    (out ??= [...changes])[i] = { ...c, at };
  });
  return out ?? changes;
}

export type SendResult = { ok: true; results: Map<string, ChangeResult> } | { ok: false; error: unknown };

/** Send a batch in order. Not ok when the answer is missing or not one result per change (the outcome is unknown). */
export async function sendChanges(client: StoreClient, changes: readonly Change[]): Promise<SendResult> {
  const { data, error } = await settle(client.rpc(CHANGE_PROCEDURE, { changes }));
  if (error) return { ok: false, error };
  if (!Array.isArray(data)) return { ok: false, error: new Error("apply_changes: unexpected answer") };
  const results = new Map<string, ChangeResult>();
  for (const r of data as { change?: unknown; status?: unknown; error?: unknown }[]) {
    if (r && typeof r.change === "string" && (r.status === "ok" || r.status === "missing" || r.status === "refused")) {
      results.set(r.change, { status: r.status, error: typeof r.error === "string" ? r.error : undefined });
    }
  }
  if (changes.some((c) => !results.has(c.change)))
    return { ok: false, error: new Error("apply_changes: answer incomplete") };
  return { ok: true, results };
}
