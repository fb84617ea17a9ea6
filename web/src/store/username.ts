// The user name: saved on its own because the backend can refuse it as taken.

import { type StoreClient, settle } from "./client";
import type { Log } from "./profile";

export const USERNAME_PATTERN = /^[a-zA-Z0-9_.]{3,20}$/;

export const usernameMessages = {
  invalid: "3–20 characters: letters, numbers, underscore, or period.",
  taken: "That username is taken.",
  failed: "Couldn't save that username — try again.",
} as const;

export type UsernameCheck =
  { action: "none" } | { action: "invalid"; error: string } | { action: "save"; value: string };

/** What a save of `draft` should do, given the name last stored. */
export function checkUsername(draft: string, current: string): UsernameCheck {
  const value = draft.trim();
  if (value === current) return { action: "none" };
  if (value !== "" && !USERNAME_PATTERN.test(value)) return { action: "invalid", error: usernameMessages.invalid };
  return { action: "save", value };
}

export interface UsernameResult {
  /** The user name now stored (unchanged unless the save succeeded). */
  username: string;
  /** The message to show, empty when none. */
  error: string;
  /** A request was sent. */
  sent: boolean;
}

/**
 * Validate and store the draft; an empty name clears it (stored as null). An
 * update that matched no row is a failure, not a success.
 */
export async function saveUsername(
  client: StoreClient,
  userId: string,
  draft: string,
  current: string,
  log: Log = (m, e) => console.error(m, e),
): Promise<UsernameResult> {
  const check = checkUsername(draft, current);
  if (check.action === "none") return { username: current, error: "", sent: false };
  if (check.action === "invalid") return { username: current, error: check.error, sent: false };
  const { data, error } = await settle(
    client
      .from("profiles")
      .update({ username: check.value === "" ? null : check.value })
      .eq("id", userId)
      .select(),
  );
  if (error) {
    const taken = !!error && typeof error === "object" && (error as { code?: unknown }).code === "23505";
    log("username save failed:", error);
    return { username: current, error: taken ? usernameMessages.taken : usernameMessages.failed, sent: true };
  }
  if (Array.isArray(data) && data.length === 0) {
    log("username save failed:", new Error("no profile row"));
    return { username: current, error: usernameMessages.failed, sent: true };
  }
  return { username: check.value, error: "", sent: true };
}
