// Wires App's profile fields to the debounced profile save.
import { useEffect, useMemo, useRef } from "react";
import type { Row, StoreClient } from "./client";
import {
  PROFILE_SAVE_DELAY_MS,
  type ProfileFields,
  ProfileSaver,
  profileSavePayload,
  saveProfile,
  storedProfileBaseline,
} from "./profile";
import { stableStringify } from "./sync";

export interface ProfileSaveHandle {
  /** Send a pending save now (sign-out awaits it); true when nothing is left unsaved. */
  flush(): Promise<boolean>;
}

export interface UseProfileSaveOptions {
  client: StoreClient;
  userId: string | null | undefined;
  /** `loaded` is true and the profile was read (a failed read must never be overwritten). */
  enabled: boolean;
  state: ProfileFields;
  /** Leave the stored `theme_id` alone (a legacy theme whose migration failed). */
  omitThemeId?: boolean;
  delayMs?: number;
  /** Replaces the profiles update (read when a save is sent); resolves true when stored. */
  write?: (payload: Row) => Promise<boolean>;
  /** The fields as stored; by default the row the first load read, else the first state saved. */
  baseline?: Row;
}

export function useProfileSave(options: UseProfileSaveOptions): ProfileSaveHandle {
  const { client, userId, enabled, delayMs = PROFILE_SAVE_DELAY_MS } = options;
  const latest = useRef(options);
  latest.current = options;
  const saverRef = useRef<ProfileSaver | null>(null);

  useEffect(() => {
    if (!enabled || !userId) return;
    const log = (message: string, error: unknown) => console.error(message, error);
    const { state, omitThemeId, baseline, write } = latest.current;
    const columns = Object.keys(profileSavePayload(state, new Date(), { omitThemeId })).filter(
      (c) => c !== "updated_at",
    );
    const saver = new ProfileSaver(
      client,
      userId,
      delayMs,
      log,
      (payload, full) =>
        latest.current.write ? latest.current.write(payload) : saveProfile(client, userId, payload, log, full),
      baseline ?? storedProfileBaseline(userId, columns) ?? null,
      // An injected save (screen tests) keeps nothing in the page's storage.
      !write,
    );
    saverRef.current = saver;
    return () => {
      saver.dispose();
      if (saverRef.current === saver) saverRef.current = null;
    };
  }, [enabled, userId, client, delayMs]);

  // Any change of a saved field (and the start) schedules one save of the latest state.
  const key = stableStringify([options.state, !!options.omitThemeId]);
  useEffect(() => {
    saverRef.current?.schedule(() =>
      profileSavePayload(latest.current.state, new Date(), { omitThemeId: latest.current.omitThemeId }),
    );
  }, [key, enabled, userId]);

  return useMemo(() => ({ flush: () => saverRef.current?.flush() ?? Promise.resolve(true) }), []);
}
