// An invite link the user opened: its owner is looked up and asked about in a banner, unless the
// link is the user's own or cannot be read.
import { useState } from "react";
import { settle, useRead } from "../backend/query";
import { notifyFriendRequest, type FriendsApi } from "./calls";
import { firstRow, type FriendInvite } from "./records";
import type { Friends } from "./useFriends";

export const friendsTexts = {
  badInvite: "That invite link doesn't look right.",
  redeemFailed: "Couldn't send that request — try again.",
} as const;

export type PendingFriendInviteId = Pick<Friends, "pendingFriendInviteId" | "clearPendingFriendInvite">;

export function usePendingFriendInvite(
  api: FriendsApi,
  userId: string | undefined,
  pending: PendingFriendInviteId,
  reload: () => void,
) {
  const { pendingFriendInviteId, clearPendingFriendInvite } = pending;
  const [pendingInvite, setPendingInvite] = useState<FriendInvite | null>(null);
  const [inviteError, setInviteError] = useState("");

  const refuse = () => {
    setInviteError(friendsTexts.badInvite);
    clearPendingFriendInvite();
  };
  useRead<unknown>(
    pendingFriendInviteId ? () => api.call("get_friend_invite", { p_id: pendingFriendInviteId }) : null,
    {
      label: "read friend invite",
      onError: refuse,
      onData: (data) => {
        const row = firstRow<FriendInvite>(data);
        if (!row) return refuse();
        // One's own link: nothing to ask.
        if (row.owner_id === userId) clearPendingFriendInvite();
        else setPendingInvite(row);
      },
    },
    [pendingFriendInviteId, api],
  );

  const redeemFriendInvite = async () => {
    const inviteId = pendingFriendInviteId;
    if (!inviteId) return;
    const { data, error } = await settle(api.call("redeem_friend_invite", { p_invite_id: inviteId }));
    if (error) {
      console.error("redeem friend invite failed:", error);
      setInviteError(friendsTexts.redeemFailed);
      return;
    }
    setInviteError("");
    setPendingInvite(null);
    clearPendingFriendInvite();
    reload();
    if (typeof data === "string" && data) notifyFriendRequest(api, data, "requested");
  };

  const dismissFriendInvite = () => {
    setPendingInvite(null);
    setInviteError("");
    clearPendingFriendInvite();
  };

  return { pendingInvite, inviteError, redeemFriendInvite, dismissFriendInvite };
}

export type PendingFriendInvite = ReturnType<typeof usePendingFriendInvite>;
