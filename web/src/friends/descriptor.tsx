import { UserPlus } from "lucide-react";
import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";

declare module "../ui/navigation" {
  interface ScreenIds {
    friends: true;
  }
}

const FriendsScreen = lazyScreen(() => import("./FriendsScreen").then((m) => m.FriendsScreen));

export const friends: FeatureDescriptor = {
  name: "friends",
  screens: [{ id: "friends", Screen: FriendsScreen, nav: { label: "Friends", icon: UserPlus, order: 70 } }],
};
