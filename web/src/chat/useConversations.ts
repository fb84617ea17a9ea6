// The chat screen's conversations: the list of who and what one can chat with, and the one open.
import { useState } from "react";
import type { Friend } from "../friends/records";
import { useLatest, useRead, type Answer } from "../backend/query";
import { useAuth } from "../session/AuthContext";
import {
  openFriendConversation,
  openGroupConversation,
  openListConversation,
  readConversations,
  type ConversationEntries,
} from "./calls";
import { friendLabel, friendRowId, groupRowId, listRowId } from "./conversations";
import type { Conversation, ConversationKind, GroupEntry, ListEntry } from "./records";

const noEntries: ConversationEntries = { groups: [], lists: [], friends: [] };

export function useConversations() {
  const userId = useAuth()?.user?.id;
  const [loaded, setLoaded] = useState<(ConversationEntries & { userId: string | undefined }) | null>(null);
  useRead(
    userId ? () => readConversations(userId) : null,
    { label: "read conversations", onData: (entries) => setLoaded({ ...entries, userId }) },
    [userId],
  );
  // Loading until the signed-in user's lists answer; without a user the last ones stay.
  const loading = !loaded || (!!userId && loaded.userId !== userId);
  return { loading, ...(loaded ?? noEntries), ...useOpening() };
}

export type Conversations = ReturnType<typeof useConversations>;

// Only the last clicked row opens; an earlier row's late reply is dropped.
function useOpening() {
  const latest = useLatest();
  const [openingRowId, setOpeningRowId] = useState<string | null>(null);
  const [opened, setOpened] = useState<{ rowId: string; conversation: Conversation } | null>(null);

  const open = async (
    rowId: string,
    kind: ConversationKind,
    label: string,
    failure: string,
    call: () => Promise<Answer>,
  ) => {
    const isLatest = latest.begin();
    setOpeningRowId(rowId);
    const answer = await call();
    setOpeningRowId((current) => (current === rowId ? null : current));
    if (!isLatest()) return;
    if (answer.error || typeof answer.data !== "string") {
      console.error(failure, answer.error ?? "no conversation id");
      return;
    }
    setOpened({ rowId, conversation: { id: answer.data, kind, label } });
  };

  return {
    openingRowId,
    activeRowId: opened?.rowId ?? null,
    conversation: opened?.conversation ?? null,
    openGroup: (g: GroupEntry) =>
      open(groupRowId(g), "group", g.name, "open group chat failed:", () => openGroupConversation(g)),
    openList: (l: ListEntry) =>
      open(listRowId(l), "list", l.list_name, "open list chat failed:", () => openListConversation(l)),
    openFriend: (f: Friend) =>
      open(friendRowId(f), "friend", friendLabel(f), "open friend chat failed:", () => openFriendConversation(f)),
    close: () => setOpened(null),
  };
}
