import { User } from "lucide-react";
import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";

declare module "../ui/navigation" {
  interface ScreenIds {
    profile: true;
  }
}

const ProfileScreen = lazyScreen(() => import("./ProfileScreen").then((m) => m.ProfileScreen));

export const profile: FeatureDescriptor = {
  name: "profile",
  screens: [{ id: "profile", Screen: ProfileScreen, nav: { label: "Profile", icon: User, order: 110 } }],
};
