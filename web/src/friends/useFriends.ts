// The friend invite handed to the Friends screen.
import { useState } from "react";
import { stateContext } from "../ui/stateContext";

export function useFriends() {
  const [pendingFriendInviteId, setPendingFriendInviteId] = useState<string | null>(null);
  return {
    pendingFriendInviteId,
    setPendingFriendInviteId,
    clearPendingFriendInvite: () => setPendingFriendInviteId(null),
  };
}

export type Friends = ReturnType<typeof useFriends>;

/** The one friends state of the signed-in app, provided by the shell. */
export const [FriendsProvider, useFriendsState] = stateContext<Friends>("Friends");
