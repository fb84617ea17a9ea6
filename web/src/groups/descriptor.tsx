import { Users } from "lucide-react";
import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";

declare module "../ui/navigation" {
  interface ScreenIds {
    groups: true;
  }
}

const GroupsScreen = lazyScreen(() => import("./GroupsScreen").then((m) => m.GroupsScreen));

export const groups: FeatureDescriptor = {
  name: "groups",
  screens: [{ id: "groups", Screen: GroupsScreen, nav: { label: "Groups", icon: Users, order: 60 } }],
};
