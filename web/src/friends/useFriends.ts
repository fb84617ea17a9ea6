// The friend invite handed to the Friends screen.
import { useState } from "react";

export function useFriends() {
  const [pendingFriendInviteId, setPendingFriendInviteId] = useState<string | null>(null);
  return { pendingFriendInviteId, setPendingFriendInviteId, clearPendingFriendInvite: () => setPendingFriendInviteId(null) };
}

export type Friends = ReturnType<typeof useFriends>;
