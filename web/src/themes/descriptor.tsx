import { Palette } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { ThemesScreen } from "./ThemesScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    themes: true;
  }
}

export const themes: FeatureDescriptor = {
  name: "themes",
  screens: [{ id: "themes", Screen: ThemesScreen, nav: { label: "Themes", icon: Palette, order: 100 } }],
};
