// Lists shared with the user and the shared or public list open on its screen.
import { useState } from "react";
import { unavailable } from "../shell/unavailable";
import type { ListShare, ListShareInvite, PublicListRef } from "./records";

export function useSharing() {
  const [listShares] = useState<ListShare[]>([]);
  const [activeSharedList, setActiveSharedList] = useState<ListShare | null>(null);
  const [activePublicList, setActivePublicList] = useState<PublicListRef | null>(null);
  const [listSharesReload] = useState(0);
  return {
    listShares,
    activeSharedList,
    setActiveSharedList,
    activePublicList,
    setActivePublicList,
    listSharesReload,
    acceptListInvite: unavailable<[invite: ListShareInvite], Promise<boolean>>("acceptListInvite", Promise.resolve(false)),
    leaveListShare: unavailable<[shareId: string], Promise<void>>("leaveListShare", Promise.resolve()),
  };
}

export type Sharing = ReturnType<typeof useSharing>;
