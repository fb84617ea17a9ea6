// The selected group's members, with the answer marked with the group it is for, and what can be done
// to one of them: cheer, open their card, remove or block them. A failed read changes nothing: the
// members last loaded stay, and a group never loaded stays not loaded (not "no members").
import { useEffect, useState } from "react";
import { useRead } from "../backend/query";
import { blockUser, cheer as sendCheer, readGroupStats, removeMember as removeFromGroup } from "./calls";
import type { GroupMemberStats } from "./records";

export function useGroupMembers(groupId: string | null, userId: string | null, reloadKey: number, reload: () => void) {
  const [members, setMembers] = useState<GroupMemberStats[]>([]);
  const [membersFor, setMembersFor] = useState<string | null>(null);
  const [cheeredIds, setCheeredIds] = useState<Record<string, true>>({});
  const [selectedMember, setSelectedMember] = useState<GroupMemberStats | null>(null);

  useEffect(() => {
    if (groupId) return;
    setMembers([]);
    setMembersFor(null);
  }, [groupId, reloadKey]);
  useRead(
    groupId ? () => readGroupStats(groupId) : null,
    {
      label: "load group members",
      onData: (rows) => {
        setMembers(rows);
        setMembersFor(groupId);
      },
    },
    [groupId, reloadKey],
  );

  const cheerMember = (target: string) => {
    if (!groupId || !userId) return;
    setCheeredIds((ids) => ({ ...ids, [target]: true }));
    sendCheer(groupId, userId, target);
  };

  const removeMember = async (target: string) => {
    if (!groupId) return;
    const { error } = await removeFromGroup(groupId, target);
    if (error) {
      console.error("remove member failed:", error);
      return;
    }
    reload();
  };

  const blockMember = async (target: string) => {
    const { error } = await blockUser(target);
    if (error) {
      console.error("block user failed:", error);
      return;
    }
    setSelectedMember(null);
    reload();
  };

  // The rows for the selected group, or null while none have come for it.
  const loaded = groupId !== null && membersFor === groupId ? members : null;
  return {
    members,
    membersFor,
    loaded,
    cheeredIds,
    cheerMember,
    selectedMember,
    setSelectedMember,
    removeMember,
    blockMember,
  };
}

export type GroupMembers = ReturnType<typeof useGroupMembers>;
