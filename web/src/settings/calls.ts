// The blocked list's two backend calls: the names the caller has blocked, and lifting one block.
import { backendClient } from "../backend/backendClient";
import { settle, type Answer } from "../backend/query";

export interface BlockedUser {
  user_id: string;
  name: string;
}

/** The caller's blocked users, in the backend's order; an answer without rows counts as a failure. */
export async function loadBlockedUsers(): Promise<Answer<BlockedUser[]>> {
  const { data, error } = await settle(backendClient.rpc("blocked_user_names"));
  if (error || !Array.isArray(data)) return { data: null, error: error ?? new Error("no rows in the answer") };
  return { data: data as BlockedUser[], error: null };
}

/** Deletes the caller's own block of `blockedId`; resolves to the failure, or null. */
export async function deleteBlock(blockerId: string, blockedId: string): Promise<unknown> {
  // The deleted rows are read back: none means the block is still there.
  const { data, error } = await settle(
    backendClient.from("blocked_users").delete().eq("blocker_id", blockerId).eq("blocked_id", blockedId).select(),
  );
  if (error || !Array.isArray(data) || data.length === 0) return error ?? new Error("no row was deleted");
  return null;
}
