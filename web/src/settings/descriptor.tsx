import { Settings as SettingsIcon } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { SettingsScreen } from "./SettingsScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    settings: true;
  }
}

export const settings: FeatureDescriptor = {
  name: "settings",
  screens: [{ id: "settings", Screen: SettingsScreen, nav: { label: "Settings", icon: SettingsIcon, order: 120 } }],
};
