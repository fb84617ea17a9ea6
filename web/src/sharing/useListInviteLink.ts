// A new invite link to one list, with the permission chosen, and copying it.
import { useState } from "react";
import { publicOrigin } from "../backend/settings";
import { writeClipboard } from "../ui/clipboard";
import { createListShareInvite } from "./calls";

export const listInviteLink = (inviteId: string, origin: string = publicOrigin()): string =>
  `${origin}/?listjoin=${inviteId}`;

export interface InvitedList {
  listType: string;
  listKey: string;
  listName: string;
  ownerName: string;
}

export function useListInviteLink(userId: string | null, { listType, listKey, listName, ownerName }: InvitedList) {
  const [invitePermission, setInvitePermission] = useState<"view" | "edit">("view");
  const [link, setLink] = useState("");
  const [copied, setCopied] = useState(false);

  const createListInviteLink = async () => {
    if (!userId) return;
    const { data, error } = await createListShareInvite({
      owner_id: userId,
      owner_name: ownerName || "Someone",
      list_type: listType,
      list_key: listKey,
      list_name: listName,
      permission: invitePermission,
    });
    if (error || !data) {
      console.error("create list invite failed:", error);
      return;
    }
    setLink(listInviteLink((data as { id: string }).id));
    setCopied(false);
  };

  const copyListInviteLink = async () => {
    try {
      await writeClipboard(link);
      setCopied(true);
    } catch {
      // No clipboard, or a refused one, leaves the link to be copied by hand.
    }
  };

  return { invitePermission, setInvitePermission, link, copied, createListInviteLink, copyListInviteLink };
}

export type ListInviteLink = ReturnType<typeof useListInviteLink>;
