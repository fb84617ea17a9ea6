import { MessageCircleHeart } from "lucide-react";
import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";

declare module "../ui/navigation" {
  interface ScreenIds {
    chat: true;
  }
}

const ChatScreen = lazyScreen(() => import("./ChatScreen").then((m) => m.ChatScreen));

export const chat: FeatureDescriptor = {
  name: "chat",
  screens: [{ id: "chat", Screen: ChatScreen, nav: { label: "Chat", icon: MessageCircleHeart, order: 80 } }],
};
