// The owner's side of one list's shares: who accepted an invite to it, with their names, and removing
// or blocking one of them.
import { useEffect, useState } from "react";
import { useLatest } from "../backend/query";
import { blockUser, deleteListShare, readOwnShares, readParticipantNames } from "./calls";
import type { ListShare } from "./records";

export function useListShares(userId: string | null, listType: string, listKey: string) {
  const [shares, setShares] = useState<ListShare[]>([]);
  const [participantNames, setParticipantNames] = useState<Record<string, string>>({});
  const [loading, setLoading] = useState(true);
  const { begin } = useLatest();

  useEffect(() => {
    const isLatest = begin();
    if (!userId) return;
    setLoading(true);
    void Promise.all([readOwnShares(userId, listType, listKey), readParticipantNames(userId, listType, listKey)]).then(
      ([read, names]) => {
        if (!isLatest()) return;
        setShares(read.ok ? read.rows : []);
        setParticipantNames(names);
        setLoading(false);
      },
    );
  }, [userId, listType, listKey, begin]);

  // Not examined: the row comes back when the dialog opens again.
  const removeShare = async (id: string) => {
    await deleteListShare(id);
    setShares((rows) => rows.filter((r) => r.id !== id));
  };

  const blockParticipant = async (share: ListShare) => {
    const target = String(share.shared_with_id ?? "");
    const name = participantNames[target] || "this person";
    const ok = window.confirm(
      `Block ${name}? They'll be removed from every group and shared list you're both in, and won't be able to reach you again. This is silent — they won't be told.`,
    );
    if (!ok) return;
    const { error } = await blockUser(target);
    if (error) {
      console.error("block user failed:", error);
      return;
    }
    setShares((rows) => rows.filter((r) => r.shared_with_id !== target));
  };

  return { shares, participantNames, loading, removeShare, blockParticipant };
}

export type ListShares = ReturnType<typeof useListShares>;
