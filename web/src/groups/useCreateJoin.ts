// Starting a group and joining one by an invite code, pasted or handed over from an opened link.
import { useEffect, useState } from "react";
import { useLatest } from "../backend/query";
import { isUuid } from "../backend/invites";
import { createGroup, findInvite, joinByInvite } from "./calls";
import { inviteIdFromCode, type Group, type GroupInvite } from "./records";

export function useCreateGroup(userId: string | null, familyNickname: string, onCreated: (groupId: string) => void) {
  const [showCreate, setShowCreate] = useState(false);
  const [newGroupName, setNewGroupName] = useState("");
  const [createError, setCreateError] = useState("");

  const create = async () => {
    const name = newGroupName.trim();
    if (!name || !userId) return;
    setCreateError("");
    const id = crypto.randomUUID();
    const { error } = await createGroup(id, name, familyNickname || "");
    if (error) {
      console.error("create group failed:", error);
      setCreateError("Couldn't create that group — try again.");
      return;
    }
    setNewGroupName("");
    setShowCreate(false);
    onCreated(id);
  };

  return { showCreate, setShowCreate, newGroupName, setNewGroupName, createError, create };
}

export type CreateGroup = ReturnType<typeof useCreateGroup>;

const wrongCode = "That invite code doesn't look right — double check it and try again.";
const badLink = "That invite link doesn't look right.";
// Said when the backend refuses the invite to this user (a block between them and the group).
export const cannotJoin = "You can't join this group with that invite.";

export function useJoinGroup(
  userId: string | null,
  { myGroups, familyNickname }: { myGroups: Group[]; familyNickname: string },
  { pendingInviteId, clearPendingInvite }: { pendingInviteId: string | null; clearPendingInvite: () => void },
  onJoined: (groupId: string) => void,
) {
  const [showJoin, setShowJoin] = useState(false);
  const [joinCode, setJoinCode] = useState("");
  const [joinError, setJoinError] = useState("");
  const [incomingInvite, setIncomingInvite] = useState<GroupInvite | null>(null);

  // An invite handed over from a link: the join form opens filled in; the user still presses join.
  const handedOver = useLatest();
  useEffect(() => {
    if (!pendingInviteId) return;
    const id = pendingInviteId;
    setJoinCode(id);
    setShowJoin(true);
    const isCurrent = handedOver.begin();
    void findInvite(id).then((invite) => {
      clearPendingInvite();
      if (!isCurrent() || !invite) return;
      if (invite === "refused") setJoinError(cannotJoin);
      else if (invite === "unknown") {
        // The link named nothing: its code is no use in the form.
        setJoinCode("");
        setJoinError(badLink);
      } else setIncomingInvite(invite);
    });
    return handedOver.invalidate;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs for each handed-over id only, not when the callback changes
  }, [pendingInviteId]);

  const join = async () => {
    if (!userId) return;
    setJoinError("");
    const id = inviteIdFromCode(joinCode);
    if (!id) return;
    if (!isUuid(id)) {
      setJoinError(wrongCode);
      return;
    }
    const invite = await findInvite(id);
    if (!invite || invite === "unknown" || invite === "refused") {
      setJoinError(invite === "refused" ? cannotJoin : wrongCode);
      return;
    }
    if (myGroups.some((g) => g.id === invite.group_id)) {
      setJoinError("You're already in that group.");
      return;
    }
    const { error } = await joinByInvite(id, familyNickname || "");
    if (error) {
      console.error("join failed:", error);
      setJoinError(error.code === "42501" ? cannotJoin : "Couldn't join that group — try again.");
      return;
    }
    setJoinCode("");
    setIncomingInvite(null);
    setShowJoin(false);
    onJoined(invite.group_id);
  };

  return { showJoin, setShowJoin, joinCode, setJoinCode, joinError, incomingInvite, join };
}

export type JoinGroup = ReturnType<typeof useJoinGroup>;
