import { MessageCircleHeart } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { ChatScreen } from "./ChatScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    chat: true;
  }
}

export const chat: FeatureDescriptor = {
  name: "chat",
  screens: [{ id: "chat", Screen: ChatScreen, nav: { label: "Chat", icon: MessageCircleHeart, order: 80 } }],
};
