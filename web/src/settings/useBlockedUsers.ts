// The settings screen's blocked list: read once signed in, retried on demand, unblocked optimistically.
import { useState } from "react";
import { useRead } from "../backend/query";
import { useAuth } from "../session/AuthContext";
import { deleteBlock, loadBlockedUsers, type BlockedUser } from "./calls";

export function useBlockedUsers() {
  const userId = useAuth()?.user?.id ?? null;
  const [blockedUsers, setBlockedUsers] = useState<BlockedUser[]>([]);
  const [blockedLoaded, setBlockedLoaded] = useState(false);
  // A failed read is shown as such, with a retry, never as an empty list.
  const [blockedFailed, setBlockedFailed] = useState(false);
  const [blockedAttempt, setBlockedAttempt] = useState(0);

  const settleBlocked = (rows: BlockedUser[] | null) => {
    setBlockedUsers(rows ?? []);
    setBlockedFailed(rows === null);
    setBlockedLoaded(true);
  };
  useRead(
    userId ? loadBlockedUsers : null,
    { onData: settleBlocked, onError: () => settleBlocked(null), label: "load blocked users" },
    [userId, blockedAttempt],
  );

  const retryBlocked = () => {
    setBlockedLoaded(false);
    setBlockedFailed(false);
    setBlockedAttempt((n) => n + 1);
  };

  const unblockUser = (blockedId: string) => {
    const index = blockedUsers.findIndex((row) => row.user_id === blockedId);
    const removed = blockedUsers[index];
    if (!removed) return;
    setBlockedUsers((rows) => rows.filter((row) => row.user_id !== blockedId));
    const restore = (error: unknown) => {
      console.error("unblock user failed:", error);
      setBlockedUsers((rows) =>
        rows.some((row) => row.user_id === blockedId) ? rows : [...rows.slice(0, index), removed, ...rows.slice(index)],
      );
    };
    if (!userId) {
      restore(new Error("not signed in"));
      return;
    }
    void deleteBlock(userId, blockedId).then((failure) => {
      if (failure) restore(failure);
    });
  };

  return { blockedUsers, blockedLoaded, blockedFailed, retryBlocked, unblockUser };
}
