// Lists shared with the user and the shared or public list open on its screen. The shares received
// load as soon as the user is known and again after every accept, leave or change to them.
import { useCallback, useEffect, useState } from "react";
import { feedClient, useAccessToken } from "../backend/feed";
import { useLatest } from "../backend/query";
import { useChangeFeed } from "../store/changeFeed";
import { stateContext } from "../ui/stateContext";
import { acceptListShareInvite, deleteListShare, readReceivedShares } from "./calls";
import type { ListShare, ListShareInvite, PublicListRef } from "./records";

export interface UseSharingOptions {
  userId?: string | null;
}

export function useSharing({ userId = null }: UseSharingOptions = {}) {
  const [listShares, setListShares] = useState<ListShare[]>([]);
  const [activeSharedList, setActiveSharedList] = useState<ListShare | null>(null);
  const [activePublicList, setActivePublicList] = useState<PublicListRef | null>(null);
  const [listSharesReload, setListSharesReload] = useState(0);
  const { begin } = useLatest();
  const reload = useCallback(() => setListSharesReload((n) => n + 1), []);

  useEffect(() => {
    const isLatest = begin();
    if (!userId) {
      setListShares((prev) => (prev.length > 0 ? [] : prev));
      return;
    }
    void readReceivedShares(userId).then((read) => {
      if (isLatest()) setListShares(read.ok ? read.rows : []);
    });
  }, [userId, listSharesReload, begin]);

  // A share that an owner removes, or a block ends, leaves the list without a restart.
  const token = useAccessToken(userId);
  useChangeFeed(feedClient, {
    enabled: !!userId,
    token,
    table: "list_shares",
    filter: userId ? `shared_with_id=eq.${userId}` : undefined,
    onChange: reload,
    onJoin: reload,
  });

  const acceptListInvite = async (invite: ListShareInvite): Promise<boolean> => {
    if (!userId) return false;
    const { error } = await acceptListShareInvite(invite.id);
    if (error) {
      console.error("accept list invite failed:", error);
      return false;
    }
    reload();
    return true;
  };

  // The outcome is not examined: the reload shows whether the share is still there.
  const leaveListShare = async (shareId: string): Promise<void> => {
    await deleteListShare(shareId);
    reload();
  };

  return {
    listShares,
    activeSharedList,
    setActiveSharedList,
    activePublicList,
    setActivePublicList,
    listSharesReload,
    acceptListInvite,
    leaveListShare,
  };
}

export type Sharing = ReturnType<typeof useSharing>;

/** The one sharing state of the signed-in app, provided by the shell. */
export const [SharingProvider, useSharingState] = stateContext<Sharing>("Sharing");
