import { UserPlus } from "lucide-react";
import { useProfileState } from "../profile/useProfile";
import { useSharingState } from "../sharing/useSharing";
import { useNavigation, type FeatureDescriptor } from "../ui/navigation";
import { FriendsScreen } from "./FriendsScreen";
import { useFriendsState } from "./useFriends";

declare module "../ui/navigation" {
  interface ScreenIds {
    friends: true;
  }
}

function Friends() {
  const friends = useFriendsState();
  const profile = useProfileState();
  const sharing = useSharingState();
  const { setScreen } = useNavigation();
  return (
    <FriendsScreen
      name={profile.name}
      pendingFriendInviteId={friends.pendingFriendInviteId}
      clearPendingFriendInvite={friends.clearPendingFriendInvite}
      openPublicList={(list) => {
        sharing.setActivePublicList(list);
        setScreen("public-list");
      }}
    />
  );
}

export const friends: FeatureDescriptor = {
  name: "friends",
  screens: [{ id: "friends", Screen: Friends, nav: { label: "Friends", icon: UserPlus, order: 70 } }],
};
