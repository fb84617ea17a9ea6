// The user's name in the selected group: seeded once per group and user from the first members answer
// for that group, then saved 600 ms after the last change.
import { useEffect, useRef, useState } from "react";
import { saveGroupNickname } from "./calls";
import type { GroupMemberStats } from "./records";

const notSaved = "Your name in this group could not be saved.";

export function useGroupNickname(
  groupId: string | null,
  userId: string | null,
  { members, membersFor }: { members: GroupMemberStats[]; membersFor: string | null },
  /** Stable: a new one would start the wait again. */
  reload: () => void,
) {
  const [nicknameDraft, setNicknameDraft] = useState("");
  const [nicknameSeededFor, setNicknameSeededFor] = useState<string | null>(null);
  const [nicknameError, setNicknameError] = useState("");

  const seedKey = groupId && userId ? `${groupId}:${userId}` : null;
  useEffect(() => {
    if (!seedKey || membersFor !== groupId || nicknameSeededFor === seedKey) return;
    const own = members.find((m) => m.user_id === userId);
    setNicknameDraft(own?.raw_nickname ?? "");
    setNicknameSeededFor(seedKey);
  }, [seedKey, members, membersFor, groupId, userId, nicknameSeededFor]);

  const membersRef = useRef(members);
  membersRef.current = members;
  // A save answered after another group was opened says nothing about that group's name.
  const selectedRef = useRef(groupId);
  selectedRef.current = groupId;
  useEffect(() => {
    if (!groupId || !userId || nicknameSeededFor !== `${groupId}:${userId}`) return;
    const own = membersRef.current.find((m) => m.user_id === userId);
    if (!own || (own.raw_nickname ?? "") === nicknameDraft) return;
    const gid = groupId;
    const timer = setTimeout(() => {
      saveGroupNickname(gid, userId, nicknameDraft).then(
        ({ data, error }) => {
          const saved = !error && Array.isArray(data) && data.length > 0;
          if (!saved) console.error("save group nickname failed:", error ?? "no row");
          if (selectedRef.current === gid) setNicknameError(saved ? "" : notSaved);
          reload();
        },
        (error: unknown) => {
          console.error("save group nickname failed:", error);
          if (selectedRef.current === gid) setNicknameError(notSaved);
        },
      );
    }, 600);
    return () => clearTimeout(timer);
  }, [nicknameDraft, groupId, userId, nicknameSeededFor, reload]);

  // Until the stored name is in, what is typed would be replaced by it.
  const ready = seedKey !== null && nicknameSeededFor === seedKey;
  return { nicknameDraft, setNicknameDraft, ready, nicknameError, clearError: () => setNicknameError("") };
}

export type GroupNickname = ReturnType<typeof useGroupNickname>;
