// The collections the store carries: one entry (table, row mappers) per collection drives the
// first load, the sync, the flush before sign-out and on page leave, and the export. The entry's
// key is App's state name and the export's key; entries keep the export file's order.

import type { Task } from "./tasks";
import type { Row } from "./client";
import {
  type Book,
  type Event,
  type Transaction,
  type Trip,
  bookToRow,
  eventToRow,
  rowToBook,
  rowToEvent,
  rowToTask,
  rowToTransaction,
  rowToTrip,
  taskToRow,
  transactionToRow,
  tripToRow,
} from "./mappers";
import type { SyncRecord } from "./sync";

export interface Collection<R extends SyncRecord> {
  table: string;
  fromRow(row: Row): R;
  toRow(record: R, userId: string): Row;
}

/** Collections by key. Method-style mappers let an entry of any record type stand here. */
export type CollectionRegistry = Record<string, Collection<SyncRecord>>;

export type RecordOf<C> = C extends Collection<infer R> ? R : never;
/** Each collection's list of records, by key. */
export type CollectionLists<C extends CollectionRegistry> = { [K in keyof C]: RecordOf<C[K]>[] };

export const collection = <R extends SyncRecord>(entry: Collection<R>): Collection<R> => entry;

// In memory an unset date is empty text, as the screens' inputs hold it.
export const planCollections = {
  tasks: collection<Task>({ table: "tasks", fromRow: rowToTask, toRow: taskToRow }),
  trips: collection<Trip>({
    table: "trips",
    fromRow: (row) => {
      const t = rowToTrip(row);
      return { ...t, startDate: t.startDate ?? "" };
    },
    toRow: tripToRow,
  }),
  events: collection<Event>({
    table: "events",
    fromRow: (row) => {
      const e = rowToEvent(row);
      return { ...e, date: e.date ?? "" };
    },
    toRow: eventToRow,
  }),
  books: collection<Book>({ table: "books", fromRow: rowToBook, toRow: bookToRow }),
  transactions: collection<Transaction>({
    table: "transactions",
    fromRow: (row) => {
      const t = rowToTransaction(row);
      return { ...t, date: t.date ?? "" };
    },
    toRow: transactionToRow,
  }),
};

export type PlanCollections = typeof planCollections;
export type PlanLists = CollectionLists<PlanCollections>;

export const collectionKeys = <C extends CollectionRegistry>(registry: C): (keyof C & string)[] =>
  Object.keys(registry) as (keyof C & string)[];

/** Every collection empty: App's starting state. */
export function emptyLists<C extends CollectionRegistry>(registry: C): CollectionLists<C> {
  return Object.fromEntries(collectionKeys(registry).map((k) => [k, []])) as unknown as CollectionLists<C>;
}
