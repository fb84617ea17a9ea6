import { Users } from "lucide-react";
import { useProfileState } from "../profile/useProfile";
import type { FeatureDescriptor } from "../ui/navigation";
import { GroupsScreen } from "./GroupsScreen";
import { useGroupsState } from "./useGroups";

declare module "../ui/navigation" {
  interface ScreenIds {
    groups: true;
  }
}

function Groups() {
  const groups = useGroupsState();
  const profile = useProfileState();
  return (
    <GroupsScreen
      familyNickname={profile.familyNickname}
      setFamilyNickname={profile.setFamilyNickname}
      pendingInviteId={groups.pendingInviteId}
      clearPendingInvite={groups.clearPendingInvite}
    />
  );
}

export const groups: FeatureDescriptor = {
  name: "groups",
  screens: [{ id: "groups", Screen: Groups, nav: { label: "Groups", icon: Users, order: 60 } }],
};
