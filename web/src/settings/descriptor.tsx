import { Settings as SettingsIcon } from "lucide-react";
import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";

declare module "../ui/navigation" {
  interface ScreenIds {
    settings: true;
  }
}

const SettingsScreen = lazyScreen(() => import("./SettingsScreen").then((m) => m.SettingsScreen));

export const settings: FeatureDescriptor = {
  name: "settings",
  screens: [{ id: "settings", Screen: SettingsScreen, nav: { label: "Settings", icon: SettingsIcon, order: 120 } }],
};
