// The user's own invite link: made on demand from the public origin, and copied.
import { useState } from "react";
import { settle } from "../backend/query";
import { publicOrigin } from "../backend/settings";
import { writeClipboard as browserClipboard } from "../ui/clipboard";
import type { FriendsApi } from "./calls";
import { firstRow, type FriendInvite } from "./records";

export type WriteClipboard = (text: string) => Promise<void>;

export function useFriendInviteLink(
  api: FriendsApi,
  userId: string | undefined,
  name: string,
  writeClipboard: WriteClipboard = browserClipboard,
) {
  const [inviteLink, setInviteLink] = useState("");
  const [inviteCopied, setInviteCopied] = useState(false);

  const createFriendInvite = async () => {
    if (!userId) return;
    const { data, error } = await settle(api.createInvite(userId, name || "Someone"));
    const row = firstRow<FriendInvite>(data);
    if (error || !row?.id) {
      console.error("create friend invite failed:", error);
      return;
    }
    setInviteLink(`${publicOrigin()}/?friendjoin=${row.id}`);
    setInviteCopied(false);
  };

  const copyFriendInvite = async () => {
    try {
      await writeClipboard(inviteLink);
      setInviteCopied(true);
    } catch {
      // A refused clipboard changes nothing.
    }
  };

  return { inviteLink, inviteCopied, createFriendInvite, copyFriendInvite };
}

export type FriendInviteLink = ReturnType<typeof useFriendInviteLink>;
