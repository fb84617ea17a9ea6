import { UserPlus } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { FriendsScreen } from "./FriendsScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    friends: true;
  }
}

export const friends: FeatureDescriptor = {
  name: "friends",
  screens: [{ id: "friends", Screen: FriendsScreen, nav: { label: "Friends", icon: UserPlus, order: 70 } }],
};
