import { Palette } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { ThemesScreen } from "./ThemesScreen";
import { useThemesState } from "./useThemes";

declare module "../ui/navigation" {
  interface ScreenIds {
    themes: true;
  }
}

function Themes() {
  const t = useThemesState();
  return (
    <ThemesScreen
      themeId={t.themeId}
      selectTheme={t.selectTheme}
      customThemes={t.customThemes}
      saveCustomTheme={t.saveCustomTheme}
      deleteCustomTheme={t.deleteCustomTheme}
      setThemeId={t.setThemeId}
    />
  );
}

export const themes: FeatureDescriptor = {
  name: "themes",
  screens: [{ id: "themes", Screen: Themes, nav: { label: "Themes", icon: Palette, order: 100 } }],
};
