// The Groups screen's state: one hook per concern, joined here by the selected group and one reload
// counter that every read follows. Every read drops answers that arrive after the screen closed or
// after its inputs changed, so a late answer for an earlier group or reload never lands.
import { useCallback, useMemo, useState } from "react";
import { useProfileState } from "../profile/useProfile";
import { useAuth } from "../session/AuthContext";
import { leaveGroup as leave } from "./calls";
import { demoGroupMembers, rankMembers, streakMemberCount, type GroupMemberStats } from "./records";
import { useCreateGroup, useJoinGroup } from "./useCreateJoin";
import { useGroupEvents } from "./useGroupEvents";
import { useGroupMembers } from "./useGroupMembers";
import { useGroupNickname } from "./useGroupNickname";
import { useGroupsState } from "./useGroups";
import { useInviteLink } from "./useInviteLink";
import { useMemberships } from "./useMemberships";
import { useOffersToMe, useOwnOpenOffer } from "./useOwnershipOffers";

const noMembers: GroupMemberStats[] = [];

export function useGroupsScreen() {
  const userId = useAuth()?.user?.id ?? null;
  const { familyNickname, setFamilyNickname } = useProfileState();
  const handover = useGroupsState();
  const [selectedGroupId, setSelectedGroupId] = useState<string | null>(null);
  const [reloadKey, setReloadKey] = useState(0);
  const reload = useCallback(() => setReloadKey((n) => n + 1), []);
  // After a write that changes the memberships: this group shown, everything read again.
  const selectAndReload = (id: string | null) => {
    setSelectedGroupId(id);
    reload();
  };

  const invite = useInviteLink(userId);
  const groups = useMemberships(userId, reloadKey, (loaded) => {
    setSelectedGroupId((id) => (id && loaded.some((g) => g.id === id) ? id : (loaded[0]?.id ?? null)));
    invite.clearLink();
  });
  const selectedGroup = groups.myGroups.find((g) => g.id === selectedGroupId) ?? null;
  const offersToMe = useOffersToMe(userId, reloadKey, reload);
  const ownOffer = useOwnOpenOffer(selectedGroupId, userId, reloadKey, reload);
  const members = useGroupMembers(selectedGroupId, userId, reloadKey, reload);
  const nickname = useGroupNickname(selectedGroupId, userId, members, reload);
  const events = useGroupEvents(selectedGroupId, userId, reloadKey, reload);
  const join = useJoinGroup(userId, { myGroups: groups.myGroups, familyNickname }, handover, selectAndReload);
  const create = useCreateGroup(userId, familyNickname, selectAndReload);

  const selectGroup = (id: string) => {
    setSelectedGroupId(id);
    invite.clearLink();
    nickname.clearError();
  };

  // The name used in the group left becomes the one offered for the next group.
  const leaveGroup = async (groupId: string) => {
    if (!userId) return;
    const own = members.loaded?.find((m) => m.user_id === userId);
    if (own?.raw_nickname) setFamilyNickname(own.raw_nickname);
    await leave(groupId, userId);
    selectAndReload(null);
  };

  // Another group's rows never stand in for the selected group's.
  const shownMembers = members.loaded ?? noMembers;
  const rankedMembers = useMemo(
    () => rankMembers(selectedGroup ? shownMembers : demoGroupMembers),
    [selectedGroup, shownMembers],
  );
  const offer = ownOffer.outgoingOffer;

  return {
    userId,
    groups,
    selectedGroup,
    selectGroup,
    reload,
    leaveGroup,
    members,
    rankedMembers,
    streakMemberCount: selectedGroup ? streakMemberCount(shownMembers) : 0,
    isOwner: !!selectedGroup && !!userId && selectedGroup.createdBy === userId,
    ownOffer,
    offerTargetName: offer ? (shownMembers.find((m) => m.user_id === offer.to_user)?.name ?? "them") : null,
    offersToMe,
    nickname,
    events,
    invite,
    create,
    join,
  };
}

export type GroupsScreenState = ReturnType<typeof useGroupsScreen>;
