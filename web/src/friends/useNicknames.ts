// Nicknames as typed: a field shows what was typed into it, else the stored nickname; leaving a
// field writes only what was typed, and the lists are read again whatever the answer.
import { useState } from "react";
import { settle } from "../backend/query";
import type { FriendsApi } from "./calls";
import { rowsOf, type Friend } from "./records";

const has = (edits: Record<string, string>, friendId: string) => Object.prototype.hasOwnProperty.call(edits, friendId);

export function useNicknames(api: FriendsApi, userId: string | undefined, reload: () => void) {
  const [nicknameEdits, setNicknameEdits] = useState<Record<string, string>>({});

  const nicknameValue = (friend: Friend): string =>
    has(nicknameEdits, friend.friend_id) ? nicknameEdits[friend.friend_id] : (friend.nickname ?? "");

  const editNickname = (friendId: string, text: string) =>
    setNicknameEdits((edits) => ({ ...edits, [friendId]: text }));

  const saveNickname = async (friendId: string) => {
    if (!userId || !has(nicknameEdits, friendId)) return;
    const { data, error } = await settle(api.saveNickname(userId, friendId, nicknameEdits[friendId]));
    if (error || rowsOf(data).length === 0) console.error("save nickname failed:", error ?? "no row matched");
    reload();
  };

  return { nicknameValue, editNickname, saveNickname };
}

export type Nicknames = ReturnType<typeof useNicknames>;
