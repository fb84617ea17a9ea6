import { backendClient } from "./backendClient";
import { asStoreClient, type StoreClient } from "../store/client";
import { collectionKeys, planCollections, type PlanLists } from "../store/collections";
import { runFirstLoad } from "../store/firstLoad";
import { replayPending } from "../store/journal";
import type { ProfileFields as StoreProfileFields } from "../store/profile";
import type { CustomTheme } from "../ui/theme";
import type { DateKey } from "../store/dates";

// The seam between App and the data store: the store reads the backend and hands App values
// already mapped to its state; App applies them and hands the saved fields back.

/** The profile fields App saves, under App's own state names. */
export type ProfileFields = StoreProfileFields;

export interface LoadedProfile extends Partial<ProfileFields> {
  username?: string;
}

/**
 * What the first load found. `profile` is null when the user has no profile row; a collection
 * left undefined failed to load: it keeps its initial value, offers a retry, and does not sync.
 */
export type InitialData = Partial<PlanLists> & {
  profile: LoadedProfile | null;
  /** The profile could not be read: neither onboarding nor the profile save may run. */
  profileFailed?: boolean;
  /** Leave the stored theme id alone when saving (a legacy theme whose move failed). */
  omitThemeId?: boolean;
  customThemes?: CustomTheme[];
};

export interface LoadOptions {
  today: DateKey;
  /** False once App unmounted: nothing is migrated then. */
  isActive: () => boolean;
}

export type LoadInitialData = (userId: string, options: LoadOptions) => Promise<InitialData>;
/** Stores the profile; resolves false (or rejects) when it was not stored. */
export type SaveProfile = (userId: string, fields: ProfileFields) => Promise<boolean | void>;

/** The real backend, through the session's client. */
export const backendStore: StoreClient = asStoreClient(backendClient);

/** The first load through the data store, in the shape App applies. */
export function storeLoader(client: StoreClient): LoadInitialData {
  return async (userId, { today, isActive }) => {
    // Changes a page recorded and could not send go first: the load then shows them.
    await replayPending(client, userId);
    const load = await runFirstLoad(client, userId, { today, isActive });
    if (!load) return { profile: null };
    const lists: Partial<PlanLists> = {};
    for (const key of collectionKeys(planCollections)) {
      const records = load.collections[key];
      if (records) Object.assign(lists, { [key]: records });
    }
    return {
      ...lists,
      profile: load.profile,
      profileFailed: load.profileStatus === "failed",
      omitThemeId: load.themes.holdStoredThemeId,
      customThemes: load.themes.customThemes as unknown as CustomTheme[],
    };
  };
}

/**
 * A client for an App whose data is handed in by its owner (screen tests): every request
 * succeeds and answers nothing, so nothing leaves memory.
 */
export const detachedStore: StoreClient = (() => {
  const answer = Promise.resolve({ data: null, error: null });
  const chain: Record<string, unknown> = {};
  for (const step of ["select", "eq", "in", "order", "range", "maybeSingle", "insert", "update", "upsert", "delete"]) {
    chain[step] = () => chain;
  }
  chain.then = (ok?: (r: unknown) => unknown, bad?: (e: unknown) => unknown) => answer.then(ok, bad);
  // Changes are answered as applied, so nothing stays pending.
  const rpc = (_fn: string, args: { changes?: { change: string }[] }) => {
    const applied = Promise.resolve({
      data: (args?.changes ?? []).map((c) => ({ change: c.change, status: "ok" })),
      error: null,
    });
    return { then: (ok?: (r: unknown) => unknown, bad?: (e: unknown) => unknown) => applied.then(ok, bad) };
  };
  return { from: () => chain, rpc } as unknown as StoreClient;
})();
