// Lists shared with the user and the shared or public list open on its screen. The shares received
// load as soon as the user is known and again after every accept, leave or change to them.
import { useCallback, useEffect, useRef, useState } from "react";
import { backendClient } from "../backend/backendClient";
import { useChangeFeed } from "../store/changeFeed";
import { PAGE_SIZE, readAllPages } from "../store/firstLoad";
import { feedClient, useAccessToken } from "../backend/feed";
import type { ListShare, ListShareInvite, PublicListRef } from "./records";
import { stateContext } from "../ui/stateContext";

export interface UseSharingOptions {
  userId?: string | null;
}

export function useSharing({ userId = null }: UseSharingOptions = {}) {
  const [listShares, setListShares] = useState<ListShare[]>([]);
  const [activeSharedList, setActiveSharedList] = useState<ListShare | null>(null);
  const [activePublicList, setActivePublicList] = useState<PublicListRef | null>(null);
  const [listSharesReload, setListSharesReload] = useState(0);
  const seq = useRef(0);
  const reload = useCallback(() => setListSharesReload((n) => n + 1), []);

  useEffect(() => {
    if (!userId) {
      setListShares((prev) => (prev.length > 0 ? [] : prev));
      return;
    }
    const n = ++seq.current;
    void readAllPages<ListShare>(
      (from, to) =>
        backendClient
          .from("list_shares")
          .select("*")
          .eq("shared_with_id", userId)
          .order("created_at", { ascending: false })
          .order("id", { ascending: false })
          .range(from, to),
      PAGE_SIZE,
      "list_shares",
    ).then((read) => {
      if (n === seq.current) setListShares(read.ok ? read.rows : []);
    });
  }, [userId, listSharesReload]);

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
    try {
      const { error } = await backendClient.rpc("accept_list_share_invite", { p_invite_id: invite.id });
      if (error) {
        console.error("accept list invite failed:", error);
        return false;
      }
    } catch (error) {
      console.error("accept list invite failed:", error);
      return false;
    }
    reload();
    return true;
  };

  const leaveListShare = async (shareId: string): Promise<void> => {
    try {
      await backendClient.from("list_shares").delete().eq("id", shareId);
    } catch {
      // The outcome is not examined: the reload shows whether the share is still there.
    }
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
