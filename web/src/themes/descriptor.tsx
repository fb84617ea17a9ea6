import { Palette } from "lucide-react";
import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";

declare module "../ui/navigation" {
  interface ScreenIds {
    themes: true;
  }
}

const ThemesScreen = lazyScreen(() => import("./ThemesScreen").then((m) => m.ThemesScreen));

export const themes: FeatureDescriptor = {
  name: "themes",
  screens: [{ id: "themes", Screen: ThemesScreen, nav: { label: "Themes", icon: Palette, order: 100 } }],
};
