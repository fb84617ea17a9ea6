// The first load: the profile and six collections read in parallel, each
// collection ordered by created_at then id and paged through the server's row
// limit so a large collection loads completely.

import type { DateKey } from "../planner/dates";
import type { Task } from "../planner/tasks";
import { type Row, type StoreClient, settle } from "./client";
import {
  type Book,
  type Event,
  type Transaction,
  type Trip,
  rowToBook,
  rowToEvent,
  rowToTask,
  rowToTransaction,
  rowToTrip,
} from "./mappers";
import {
  type LegacyTheme,
  type Log,
  type ProfileState,
  type ThemeState,
  migrateLegacyTheme,
  needsLegacyMigration,
  profileFromRow,
  rememberStoredProfile,
} from "./profile";

/** The server's row limit per read; a shorter page is the last one. */
export const PAGE_SIZE = 1000;

export type Read<T> = { ok: true; rows: T[] } | { ok: false; error: unknown };

/** Pages read together once a collection outgrows its first page. */
export const PAGES_AT_ONCE = 4;

/**
 * All of the user's rows of a table, oldest first, page by page. Most
 * collections fit one page; past it the next pages are read several at a
 * time (the server's count is dearer than a spare empty page), until a short
 * page ends the collection.
 */
export async function readAllRows(
  client: StoreClient,
  table: string,
  userId: string,
  pageSize: number = PAGE_SIZE,
): Promise<Read<Row>> {
  const readPage = async (from: number): Promise<Read<Row>> => {
    const { data, error } = await settle(
      client
        .from(table)
        .select("*")
        .eq("user_id", userId)
        .order("created_at", { ascending: true })
        .order("id", { ascending: true })
        .range(from, from + pageSize - 1),
    );
    if (error) return { ok: false, error };
    if (data !== null && !Array.isArray(data)) return { ok: false, error: new Error(`${table}: unexpected answer`) };
    return { ok: true, rows: (data ?? []) as Row[] };
  };

  const rows: Row[] = [];
  for (let from = 0, wave = 1; ; from += wave * pageSize, wave = PAGES_AT_ONCE) {
    const pages = await Promise.all(Array.from({ length: wave }, (_, i) => readPage(from + i * pageSize)));
    for (const page of pages) {
      if (!page.ok) return page;
      rows.push(...page.rows);
      if (page.rows.length < pageSize) return { ok: true, rows };
    }
  }
}

export type ProfileRead = { ok: true; row: Row | null } | { ok: false; error: unknown };

/** The user's own profile row; none is not an error. */
export async function readProfile(client: StoreClient, userId: string): Promise<ProfileRead> {
  const { data, error } = await settle(client.from("profiles").select("*").eq("id", userId).maybeSingle());
  if (error) return { ok: false, error };
  return { ok: true, row: data && typeof data === "object" && !Array.isArray(data) ? (data as Row) : null };
}

const mapRead = <T>(read: Read<Row>, fromRow: (row: Row) => T): Read<T> =>
  read.ok ? { ok: true, rows: read.rows.map(fromRow) } : read;

export interface FirstLoadReads {
  profile: ProfileRead;
  tasks: Read<Task>;
  trips: Read<Trip>;
  events: Read<Event>;
  books: Read<Book>;
  transactions: Read<Transaction>;
  customThemes: Read<Row>;
}

/** The seven reads, started together. A failed one is logged and reported, never thrown. */
export async function readEverything(client: StoreClient, userId: string, log: Log = (m, e) => console.error(m, e)): Promise<FirstLoadReads> {
  const logged = async <T extends { ok: boolean }>(name: string, read: Promise<T>): Promise<T> => {
    const result = await read;
    if (!result.ok) log(`${name} load failed:`, (result as unknown as { error: unknown }).error);
    return result;
  };
  const [profile, tasks, trips, events, books, transactions, customThemes] = await Promise.all([
    logged("profile", readProfile(client, userId)),
    logged("tasks", readAllRows(client, "tasks", userId)),
    logged("trips", readAllRows(client, "trips", userId)),
    logged("events", readAllRows(client, "events", userId)),
    logged("books", readAllRows(client, "books", userId)),
    logged("transactions", readAllRows(client, "transactions", userId)),
    logged("custom_themes", readAllRows(client, "custom_themes", userId)),
  ]);
  return {
    profile,
    tasks: mapRead(tasks, rowToTask),
    trips: mapRead(trips, rowToTrip),
    events: mapRead(events, rowToEvent),
    books: mapRead(books, rowToBook),
    transactions: mapRead(transactions, rowToTransaction),
    customThemes,
  };
}

/** The profile part of the first load: the profile's state and the custom themes. */
export interface ProfileLoad {
  /** "failed": show a retry; onboarding and the profile save stay blocked. */
  profileStatus: "ok" | "missing" | "failed";
  /** The profile's state, or null when no row was read (App keeps its starting values). */
  profile: ProfileState | null;
  onboardingStep: "done" | "name";
  themes: ThemeState;
}

/** What App applies when the first load ends. */
export interface FirstLoad extends ProfileLoad {
  /** Each collection's records, or null when its read failed: the list starts empty and its sync must start from nothing known. */
  tasks: Task[] | null;
  trips: Trip[] | null;
  events: Event[] | null;
  books: Book[] | null;
  transactions: Transaction[] | null;
}

const rowsOrNull = <T>(read: Read<T>): T[] | null => (read.ok ? read.rows : null);

export interface FirstLoadOptions {
  today: DateKey;
  timezone?: string;
  newId?: () => string;
  log?: Log;
  /** False once App unmounted: nothing is migrated or applied then. */
  isActive?: () => boolean;
}

const inactive = (options: FirstLoadOptions) => !!options.isActive && !options.isActive();

/** Apply the profile and custom-theme reads, migrating a legacy custom theme when needed. */
export async function applyProfileReads(
  client: StoreClient,
  userId: string,
  profileRead: ProfileRead,
  themesRead: Read<Row>,
  options: FirstLoadOptions,
): Promise<ProfileLoad | null> {
  if (inactive(options)) return null;
  if (profileRead.ok) rememberStoredProfile(userId, profileRead.row);
  const themeRows = rowsOrNull(themesRead);
  let profile: ProfileState | null = null;
  let themes: ThemeState = { customThemes: [], themeId: "suede", holdStoredThemeId: false };
  if (profileRead.ok && profileRead.row) {
    const row = profileRead.row;
    profile = profileFromRow(row, options.today, options.timezone);
    if (needsLegacyMigration(row, themeRows)) {
      themes = await migrateLegacyTheme(client, userId, row.custom_theme as LegacyTheme, options.newId, options.log);
      if (inactive(options)) return null;
    } else {
      themes = { customThemes: themeRows ?? [], themeId: profile.themeId, holdStoredThemeId: false };
    }
    profile.themeId = themes.themeId;
  }
  return {
    profileStatus: !profileRead.ok ? "failed" : profileRead.row ? "ok" : "missing",
    profile,
    onboardingStep: profile && profile.name !== "" ? "done" : "name",
    themes,
  };
}

/** Turn the reads into App's state. Null when App unmounted meanwhile. */
export async function applyReads(
  client: StoreClient,
  userId: string,
  reads: FirstLoadReads,
  options: FirstLoadOptions,
): Promise<FirstLoad | null> {
  const profile = await applyProfileReads(client, userId, reads.profile, reads.customThemes, options);
  if (!profile) return null;
  return {
    ...profile,
    tasks: rowsOrNull(reads.tasks),
    trips: rowsOrNull(reads.trips),
    events: rowsOrNull(reads.events),
    books: rowsOrNull(reads.books),
    transactions: rowsOrNull(reads.transactions),
  };
}

/** The whole first load: read, then apply. Null when App unmounted meanwhile. */
export async function runFirstLoad(client: StoreClient, userId: string, options: FirstLoadOptions): Promise<FirstLoad | null> {
  const reads = await readEverything(client, userId, options.log);
  return applyReads(client, userId, reads, options);
}
