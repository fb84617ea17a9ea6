import { MessageCircleHeart } from "lucide-react";
import { useListsState } from "../lists/useLists";
import { useProfileState } from "../profile/useProfile";
import { useNavigation, type FeatureDescriptor } from "../ui/navigation";
import { ChatScreen } from "./ChatScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    chat: true;
  }
}

function Chat() {
  const profile = useProfileState();
  const listsHome = useListsState();
  const { setScreen } = useNavigation();
  return (
    <ChatScreen
      name={profile.name}
      openListInvite={(inviteId) => {
        listsHome.setPendingListInviteId(inviteId);
        setScreen("lists");
      }}
    />
  );
}

export const chat: FeatureDescriptor = {
  name: "chat",
  screens: [{ id: "chat", Screen: Chat, nav: { label: "Chat", icon: MessageCircleHeart, order: 80 } }],
};
