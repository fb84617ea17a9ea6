import { useNavigation, type FeatureDescriptor } from "../ui/navigation";
import { SharedListScreen } from "./SharedListScreen";
import { useSharingState } from "./useSharing";

declare module "../ui/navigation" {
  interface ScreenIds {
    "shared-list": true;
    "public-list": true;
  }
}

function SharedList() {
  const sharing = useSharingState();
  const { setScreen } = useNavigation();
  const share = sharing.activeSharedList;
  if (!share) return null;
  return (
    <SharedListScreen
      share={share}
      onBack={() => setScreen("lists")}
      onLeave={async () => {
        if (share.id) await sharing.leaveListShare(share.id);
        setScreen("lists");
      }}
    />
  );
}

function PublicList() {
  const sharing = useSharingState();
  const { setScreen } = useNavigation();
  const list = sharing.activePublicList;
  if (!list) return null;
  return <SharedListScreen share={{ ...list, permission: "public" }} onBack={() => setScreen("friends")} />;
}

export const sharing: FeatureDescriptor = {
  name: "sharing",
  screens: [
    { id: "shared-list", Screen: SharedList, sessionOnly: true },
    { id: "public-list", Screen: PublicList, sessionOnly: true },
  ],
};
