import { Users } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { GroupsScreen } from "./GroupsScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    groups: true;
  }
}

export const groups: FeatureDescriptor = {
  name: "groups",
  screens: [{ id: "groups", Screen: GroupsScreen, nav: { label: "Groups", icon: Users, order: 60 } }],
};
