import { User } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { ProfileScreen } from "./ProfileScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    profile: true;
  }
}

export const profile: FeatureDescriptor = {
  name: "profile",
  screens: [{ id: "profile", Screen: ProfileScreen, nav: { label: "Profile", icon: User, order: 110 } }],
};
