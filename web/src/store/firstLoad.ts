// The first load: the profile, the registry's collections and the custom themes read in parallel, each
// collection ordered by created_at then id and paged through the server's row
// limit so a large collection loads completely.

import type { DateKey } from "./dates";
import { type QueryResult, type Row, type StoreClient, settle } from "./client";
import {
  type Collection,
  type CollectionRegistry,
  type PlanCollections,
  type RecordOf,
  collectionKeys,
  planCollections,
} from "./collections";
import type { SyncRecord } from "./sync";
import { observeRows } from "./clock";
import { withPending } from "./journal";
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
 * Every row of a read that may pass the server's row limit, page by page: `page(from, to)` asks for the
 * rows at those places of one total order. Most reads fit one page; past it the next pages are read
 * several at a time (the server's count is dearer than a spare empty page), until a short page ends it.
 */
export async function readAllPages<T = Row>(
  page: (from: number, to: number) => PromiseLike<QueryResult>,
  pageSize: number = PAGE_SIZE,
  what = "read",
): Promise<Read<T>> {
  const readPage = async (from: number): Promise<Read<T>> => {
    const { data, error } = await settle(page(from, from + pageSize - 1));
    if (error) return { ok: false, error };
    if (data !== null && !Array.isArray(data)) return { ok: false, error: new Error(`${what}: unexpected answer`) };
    return { ok: true, rows: (data ?? []) as T[] };
  };

  const rows: T[] = [];
  for (let from = 0, wave = 1; ; from += wave * pageSize, wave = PAGES_AT_ONCE) {
    const pages = await Promise.all(Array.from({ length: wave }, (_, i) => readPage(from + i * pageSize)));
    for (const one of pages) {
      if (!one.ok) return one;
      rows.push(...one.rows);
      if (one.rows.length < pageSize) return { ok: true, rows };
    }
  }
}

/** All of the user's rows of a table, oldest first. */
export function readAllRows(
  client: StoreClient,
  table: string,
  userId: string,
  pageSize: number = PAGE_SIZE,
): Promise<Read<Row>> {
  return readAllPages(
    (from, to) =>
      client
        .from(table)
        .select("*")
        .eq("user_id", userId)
        .order("created_at", { ascending: true })
        .order("id", { ascending: true })
        .range(from, to),
    pageSize,
    table,
  );
}

export type ProfileRead = { ok: true; row: Row | null } | { ok: false; error: unknown };

/** The user's own profile row; none is not an error. */
export async function readProfile(client: StoreClient, userId: string): Promise<ProfileRead> {
  const { data, error } = await settle(client.from("profiles").select("*").eq("id", userId).maybeSingle());
  if (error) return { ok: false, error };
  return { ok: true, row: data && typeof data === "object" && !Array.isArray(data) ? (data as Row) : null };
}

/** One collection of the registry, read and mapped; a failure is logged and reported, never thrown. */
export async function readCollection<R extends SyncRecord>(
  client: StoreClient,
  userId: string,
  entry: Collection<R>,
  log: Log = (m, e) => console.error(m, e),
): Promise<Read<R>> {
  const read = await readAllRows(client, entry.table, userId);
  if (!read.ok) {
    log(`${entry.table} load failed:`, read.error);
    return read;
  }
  observeRows(read.rows);
  return { ok: true, rows: withPending(read.rows, userId, entry.table).map((row) => entry.fromRow(row)) };
}

export type CollectionReads<C extends CollectionRegistry> = { [K in keyof C]: Read<RecordOf<C[K]>> };

export interface FirstLoadReads<C extends CollectionRegistry = PlanCollections> {
  profile: ProfileRead;
  collections: CollectionReads<C>;
  customThemes: Read<Row>;
}

/** The profile, every collection of the registry and the custom themes, read together. */
export async function readEverything<C extends CollectionRegistry = PlanCollections>(
  client: StoreClient,
  userId: string,
  log: Log = (m, e) => console.error(m, e),
  registry: C = planCollections as unknown as C,
): Promise<FirstLoadReads<C>> {
  const keys = collectionKeys(registry);
  const profileRead = readProfile(client, userId).then((r) => {
    if (!r.ok) log("profile load failed:", r.error);
    return r;
  });
  const themesRead = readAllRows(client, "custom_themes", userId).then((r) => {
    if (!r.ok) log("custom_themes load failed:", r.error);
    return r;
  });
  const [profile, customThemes, ...lists] = await Promise.all([
    profileRead,
    themesRead,
    ...keys.map((k) => readCollection(client, userId, registry[k], log)),
  ]);
  const collections = Object.fromEntries(keys.map((k, i) => [k, lists[i]])) as unknown as CollectionReads<C>;
  return { profile, collections, customThemes };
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

const rowsOrNull = <T>(read: Read<T>): T[] | null => (read.ok ? read.rows : null);

/** Each collection's records, or null when its read failed (its sync waits until it is read). */
export type LoadedLists<C extends CollectionRegistry> = { [K in keyof C]: RecordOf<C[K]>[] | null };

/** What App applies when the first load ends. */
export interface FirstLoad<C extends CollectionRegistry = PlanCollections> extends ProfileLoad {
  collections: LoadedLists<C>;
}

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
export async function applyReads<C extends CollectionRegistry>(
  client: StoreClient,
  userId: string,
  reads: FirstLoadReads<C>,
  options: FirstLoadOptions,
): Promise<FirstLoad<C> | null> {
  const profile = await applyProfileReads(client, userId, reads.profile, reads.customThemes, options);
  if (!profile) return null;
  const collections = Object.fromEntries(
    Object.entries(reads.collections).map(([k, read]) => [k, rowsOrNull(read as Read<unknown>)]),
  ) as LoadedLists<C>;
  return { ...profile, collections };
}

/** The whole first load: read, then apply. Null when App unmounted meanwhile. */
export async function runFirstLoad<C extends CollectionRegistry = PlanCollections>(
  client: StoreClient,
  userId: string,
  options: FirstLoadOptions,
  registry: C = planCollections as unknown as C,
): Promise<FirstLoad<C> | null> {
  const reads = await readEverything(client, userId, options.log, registry);
  return applyReads(client, userId, reads, options);
}
