// The profile row as App's state: per-column defaults, notification
// preferences, the legacy custom-theme migration and the debounced save.

import { type DateKey, resolvedTimeZone } from "./dates";
import { defaultCategories } from "./tasks";
import { type Change, randomChangeId, stableStringify } from "./changes";
import { type Row, type StoreClient, settle } from "./client";
import { recordPending } from "./journal";
import { type LeaveSource, registerLeaveSource } from "./pageLeave";
import { stateContext } from "../ui/stateContext";

export interface ListRef {
  type: string;
  key: string;
}

export interface NotificationPrefs {
  daily_quote?: boolean;
  weekly_recap?: boolean;
  group_events?: boolean;
  messages?: boolean;
  daily_quote_hour?: number;
  daily_quote_frequency?: "daily" | "weekdays" | "weekly";
  [key: string]: unknown;
}

export const defaultNotificationPrefs: Readonly<NotificationPrefs> = {
  daily_quote: true,
  weekly_recap: true,
  group_events: true,
  daily_quote_hour: 7,
  daily_quote_frequency: "daily",
};

const isPlainObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

/** The stored preferences laid over the defaults; stored keys win. */
export function mergeNotificationPrefs(stored: unknown): NotificationPrefs {
  return { ...defaultNotificationPrefs, ...(isPlainObject(stored) ? stored : {}) };
}

/** The profile fields that App holds, by their state names. */
export interface ProfileState {
  name: string;
  age: string;
  pronouns: string[];
  genderIdentity: string;
  familyNickname: string;
  username: string;
  discoverable: boolean;
  publicAge: boolean;
  publicPronouns: boolean;
  publicGenderIdentity: boolean;
  publicTagline: boolean;
  publicBackground: boolean;
  badgesVisible: boolean;
  notificationPrefs: NotificationPrefs;
  autoClearCompleted: boolean;
  avatarUrl: string;
  avatarChoice: string | null;
  tagline: string;
  themeId: string;
  profileBackgroundUrl: string;
  profileBackgroundPreset: string | null;
  favoriteLists: ListRef[];
  publicLists: ListRef[];
  categories: string[];
  joinDate: DateKey;
  timezone: string;
}

/** The fields the profile save writes (the user name is saved on its own). */
export type ProfileFields = Omit<ProfileState, "username">;

/** App's starting values, before (or without) a profile row. */
export function defaultProfileState(today: DateKey, timezone: string = resolvedTimeZone()): ProfileState {
  return {
    name: "",
    age: "",
    pronouns: [],
    genderIdentity: "Prefer not to say",
    familyNickname: "",
    username: "",
    discoverable: false,
    publicAge: false,
    publicPronouns: false,
    publicGenderIdentity: false,
    publicTagline: false,
    publicBackground: false,
    badgesVisible: true,
    notificationPrefs: mergeNotificationPrefs(undefined),
    autoClearCompleted: false,
    avatarUrl: "",
    avatarChoice: null,
    tagline: "",
    themeId: "suede",
    profileBackgroundUrl: "",
    profileBackgroundPreset: null,
    favoriteLists: [],
    publicLists: [],
    categories: [...defaultCategories],
    joinDate: today,
    timezone,
  };
}

// Texts and lists: empty or missing takes the default. Switches: only a
// missing (null) value does, so a stored false stays false.
const text = (v: unknown, fallback: string): string =>
  v === null || v === undefined || v === "" ? fallback : String(v);
const textOrNull = (v: unknown): string | null => (v === null || v === undefined || v === "" ? null : String(v));
const flag = (v: unknown, fallback: boolean): boolean => (v === null || v === undefined ? fallback : Boolean(v));
const list = <T>(v: unknown, fallback: T[]): T[] => (Array.isArray(v) && v.length > 0 ? (v as T[]) : fallback);

/** App's profile state from a `profiles` row, with every column's default. */
export function profileFromRow(row: Row, today: DateKey, timezone: string = resolvedTimeZone()): ProfileState {
  const d = defaultProfileState(today, timezone);
  return {
    name: text(row.name, d.name),
    age: text(row.age, d.age),
    pronouns: list<string>(row.pronouns, d.pronouns),
    genderIdentity: text(row.gender_identity, d.genderIdentity),
    familyNickname: text(row.family_nickname, d.familyNickname),
    username: text(row.username, d.username),
    discoverable: flag(row.discoverable, d.discoverable),
    publicAge: flag(row.public_age, d.publicAge),
    publicPronouns: flag(row.public_pronouns, d.publicPronouns),
    publicGenderIdentity: flag(row.public_gender_identity, d.publicGenderIdentity),
    publicTagline: flag(row.public_tagline, d.publicTagline),
    publicBackground: flag(row.public_background, d.publicBackground),
    badgesVisible: flag(row.badges_visible, d.badgesVisible),
    notificationPrefs: mergeNotificationPrefs(row.notification_prefs),
    autoClearCompleted: flag(row.auto_clear_completed, d.autoClearCompleted),
    avatarUrl: text(row.avatar_url, d.avatarUrl),
    avatarChoice: textOrNull(row.avatar_choice),
    tagline: text(row.tagline, d.tagline),
    themeId: text(row.theme_id, d.themeId),
    profileBackgroundUrl: text(row.profile_background_url, d.profileBackgroundUrl),
    profileBackgroundPreset: textOrNull(row.profile_background_preset),
    favoriteLists: list<ListRef>(row.favorite_lists, d.favoriteLists),
    publicLists: list<ListRef>(row.public_lists, d.publicLists),
    categories: list<string>(row.categories, d.categories),
    joinDate: text(row.join_date, d.joinDate),
    timezone: text(row.timezone, d.timezone),
  };
}

/**
 * The columns that the profile save writes, from App's state. With
 * `omitThemeId` the stored `theme_id` is left as it is (a legacy theme whose
 * migration failed stays migratable instead of being replaced by "suede").
 */
export function profileSavePayload(
  state: ProfileFields & { username?: string },
  now: Date,
  options: { omitThemeId?: boolean } = {},
): Row {
  const payload: Row = {
    name: state.name,
    age: state.age,
    pronouns: state.pronouns,
    gender_identity: state.genderIdentity,
    family_nickname: state.familyNickname,
    discoverable: state.discoverable,
    public_age: state.publicAge,
    public_pronouns: state.publicPronouns,
    public_gender_identity: state.publicGenderIdentity,
    public_tagline: state.publicTagline,
    public_background: state.publicBackground,
    badges_visible: state.badgesVisible,
    notification_prefs: state.notificationPrefs,
    auto_clear_completed: state.autoClearCompleted,
    avatar_url: state.avatarUrl,
    avatar_choice: state.avatarChoice,
    tagline: state.tagline,
    theme_id: state.themeId,
    profile_background_url: state.profileBackgroundUrl,
    profile_background_preset: state.profileBackgroundPreset,
    favorite_lists: state.favoriteLists,
    public_lists: state.publicLists,
    categories: state.categories,
    join_date: state.joinDate,
    timezone: state.timezone,
    updated_at: now.toISOString(),
  };
  if (options.omitThemeId) delete payload.theme_id;
  return payload;
}

export type Log = (message: string, error: unknown) => void;
const consoleLog: Log = (message, error) => console.error(message, error);

/**
 * One profile save. An update that matched no row (the row is missing) is
 * repaired by writing the row with the user's id and every field (`full`,
 * when the payload holds only the changed ones). Resolves true when stored.
 */
export async function saveProfile(
  client: StoreClient,
  userId: string,
  payload: Row,
  log: Log = consoleLog,
  full: Row = payload,
): Promise<boolean> {
  const updated = await settle(client.from("profiles").update(payload).eq("id", userId).select());
  if (updated.error) {
    log("profile save failed:", updated.error);
    return false;
  }
  if (Array.isArray(updated.data) && updated.data.length > 0) return true;
  const repaired = await settle(
    client
      .from("profiles")
      .upsert({ id: userId, ...full, ...payload }, { onConflict: "id" })
      .select(),
  );
  if (repaired.error) {
    log("profile save failed:", repaired.error);
    return false;
  }
  return true;
}

export const PROFILE_SAVE_DELAY_MS = 600;

// The profile row as the first load read it, per user: the save's starting
// baseline, so the first save writes only what differs from the stored row.
const storedProfiles = new Map<string, Row>();

/** Remember the profile row the first load read (null: none, or unread). */
export function rememberStoredProfile(userId: string, row: Row | null): void {
  if (row) storedProfiles.set(userId, row);
  else storedProfiles.delete(userId);
}

/** The stored row's values of the saved columns, or undefined when no row was read. */
export function storedProfileBaseline(userId: string, columns: readonly string[]): Row | undefined {
  const row = storedProfiles.get(userId);
  if (!row) return undefined;
  return Object.fromEntries(columns.map((c) => [c, row[c] ?? null]));
}

/** The payload's columns that differ from `baseline` (every one without a baseline), or are `dirty`. */
export function changedProfileFields(payload: Row, baseline: Row | null, dirty: ReadonlySet<string>): Row {
  const changed: Row = {};
  for (const [column, value] of Object.entries(payload)) {
    if (column === "updated_at") continue;
    if (
      !baseline ||
      dirty.has(column) ||
      stableStringify(baseline[column] ?? null) !== stableStringify(value ?? null)
    ) {
      changed[column] = value;
    }
  }
  return changed;
}

/**
 * The debounced profile save: every change reschedules one write 600 ms later,
 * built from the latest state when it is sent, carrying only the fields that
 * differ from the last acknowledged ones. A field whose write failed or went
 * unanswered stays dirty until a later write of it is acknowledged. Saves
 * never overlap; a failed one stays pending until the next change or `flush`.
 * Pending fields are kept in the page's storage and sent as the page leaves.
 */
export class ProfileSaver implements LeaveSource {
  private build: (() => Row) | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private sending: Promise<boolean> | null = null;
  private sendingFields: Row | null = null;
  private disposed = false;
  private readonly dirty = new Set<string>();
  private pending: Change | null = null;
  private readonly unregister: () => void;

  constructor(
    client: StoreClient,
    private readonly userId: string,
    private readonly delayMs: number = PROFILE_SAVE_DELAY_MS,
    private readonly log: Log = consoleLog,
    /** Stores one payload (only the changed fields; `full` holds every field); the profiles update by default. */
    private readonly write: (payload: Row, full: Row) => Promise<boolean> = (payload, full) =>
      saveProfile(client, userId, payload, log, full),
    /** The fields as stored; without one, the first payload built is taken as stored. */
    private baseline: Row | null = null,
    private readonly persist: boolean = true,
  ) {
    this.baselineGiven = baseline !== null;
    this.unregister = persist ? registerLeaveSource(this) : () => undefined;
  }

  private baselineGiven: boolean;

  /** A saved state changed: `build` makes the payload at send time. */
  schedule(build: () => Row): void {
    if (this.disposed) return;
    if (!this.baselineGiven) {
      this.baselineGiven = true;
      this.baseline = withoutStamp(build());
    }
    this.build = build;
    this.record();
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.send();
    }, this.delayMs);
  }

  hasPending(): boolean {
    return (this.build !== null && Object.keys(this.changes()).length > 0) || this.sending !== null;
  }

  /** The fields not yet acknowledged as one change of the profile row (in flight included). */
  pendingChanges(): Change[] {
    const values = { ...(this.sendingFields ?? {}), ...(this.build ? this.changes() : {}) };
    if (Object.keys(values).length === 0) return [];
    const text = stableStringify(values);
    if (!this.pending || stableStringify(this.pending.values) !== text) {
      this.pending = { change: randomChangeId(), table: "profiles", id: this.userId, kind: "update", values };
    }
    return [this.pending];
  }

  /** Send a pending save now (before sign-out); resolves true when nothing is left unsaved. */
  async flush(): Promise<boolean> {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    if (this.sending) await this.sending;
    return this.build ? this.send() : true;
  }

  /** Drop the timer (the session ended); pending fields stay in storage for the user's next start. */
  dispose(): void {
    this.disposed = true;
    this.unregister();
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.build = null;
  }

  private changes(): Row {
    return this.build ? changedProfileFields(this.build(), this.baseline, this.dirty) : {};
  }

  private record(): void {
    if (this.persist) recordPending(this.userId, "profiles", this.pendingChanges());
  }

  private async send(): Promise<boolean> {
    while (this.sending) await this.sending;
    const build = this.build;
    if (!build || this.disposed) return true;
    this.build = null;
    const full = build();
    const fields = changedProfileFields(full, this.baseline, this.dirty);
    if (Object.keys(fields).length === 0) {
      this.record();
      return true;
    }
    const payload = { ...fields, ...(full.updated_at === undefined ? {} : { updated_at: full.updated_at }) };
    this.sendingFields = fields;
    const attempt = this.write(payload, full).catch((error: unknown) => {
      this.log("profile save failed:", error);
      return false;
    });
    this.sending = attempt;
    const ok = await attempt;
    this.sending = null;
    this.sendingFields = null;
    if (ok) {
      this.baseline = { ...(this.baseline ?? {}), ...fields };
      for (const column of Object.keys(fields)) this.dirty.delete(column);
    } else {
      // The outcome is unknown: these fields go again, even if changed back meanwhile.
      for (const column of Object.keys(fields)) this.dirty.add(column);
      // Keep a failed save pending unless a newer change replaced it.
      if (this.build === null && !this.disposed) this.build = build;
    }
    if (!this.disposed) this.record();
    return ok;
  }
}

const withoutStamp = (row: Row): Row => {
  const { updated_at: _, ...rest } = row;
  return rest;
};

/** What App holds about custom themes after the first load. */
export interface ThemeState {
  customThemes: Row[];
  themeId: string;
  /** The save must leave `theme_id` as stored until the user picks a theme. */
  holdStoredThemeId: boolean;
}

export interface LegacyTheme {
  bgColor?: string;
  accent?: string;
  backgroundImage?: string;
}

/** The row that replaces a legacy theme kept in the profile. */
export function legacyThemeRow(legacy: LegacyTheme, userId: string, id: string): Row {
  return {
    id,
    user_id: userId,
    name: "My Theme",
    bg_color: legacy.bgColor || "#1B1716",
    accent: legacy.accent || "#C09373",
    background_image: legacy.backgroundImage || "",
  };
}

/**
 * Whether to migrate: the profile names the legacy theme ("custom" with an
 * object), and the custom-themes read succeeded with no rows. A failed read
 * says nothing about existing rows, so it never migrates.
 */
export function needsLegacyMigration(profileRow: Row, themeRows: Row[] | null): boolean {
  return (
    themeRows !== null &&
    themeRows.length === 0 &&
    profileRow.theme_id === "custom" &&
    isPlainObject(profileRow.custom_theme)
  );
}

/** Insert the legacy theme as a custom theme and select it. */
export async function migrateLegacyTheme(
  client: StoreClient,
  userId: string,
  legacy: LegacyTheme,
  newId: () => string = () => crypto.randomUUID(),
  log: Log = consoleLog,
): Promise<ThemeState> {
  const row = legacyThemeRow(legacy, userId, newId());
  const { data, error } = await settle(client.from("custom_themes").insert(row).select());
  if (error) {
    log("custom theme migration failed:", error);
    return { customThemes: [], themeId: "suede", holdStoredThemeId: true };
  }
  const stored = Array.isArray(data) && data.length > 0 ? (data as Row[]) : [row];
  return { customThemes: stored, themeId: `custom:${row.id}`, holdStoredThemeId: false };
}

/** The profile's name, for screens of other features that greet the user (the Today header). */
export const [ProfileNameProvider, useProfileName] = stateContext<string>("ProfileName");
