// The theme in use: a preset or one of the user's custom themes.
import { useState } from "react";
import { resolveTheme, type CustomTheme, type Theme } from "../ui/theme";
import { unavailable } from "../shell/unavailable";

/** The themes editor's working copy of a custom theme. */
export interface ThemeDraft {
  id?: string;
  name: string;
  bg_color: string;
  bg_color2?: string | null;
  accent: string;
  background_image?: string;
}

export function useThemes() {
  const [themeId, setStoredThemeId] = useState("suede");
  const [customThemes, setCustomThemes] = useState<CustomTheme[]>([]);
  // A legacy theme whose move failed: the save leaves the stored theme id alone until one is picked.
  const [omitThemeId, setOmitThemeId] = useState(false);

  const setThemeId: typeof setStoredThemeId = (value) => {
    setOmitThemeId(false);
    setStoredThemeId(value);
  };
  const apply = (loaded: { themeId?: string; customThemes?: CustomTheme[]; omitThemeId?: boolean }) => {
    if (loaded.themeId !== undefined) setStoredThemeId(loaded.themeId || "suede");
    if (loaded.customThemes) setCustomThemes(loaded.customThemes);
    setOmitThemeId(!!loaded.omitThemeId);
  };
  const theme: Theme = resolveTheme(themeId, customThemes);

  return {
    themeId,
    setThemeId,
    customThemes,
    omitThemeId,
    theme,
    apply,
    selectTheme: (preset: Theme) => setThemeId(preset.id),
    saveCustomTheme: unavailable<[draft: ThemeDraft], Promise<string | null>>("saveCustomTheme", Promise.resolve(null)),
    deleteCustomTheme: unavailable<[customThemeId: string], Promise<void>>("deleteCustomTheme", Promise.resolve()),
  };
}

export type Themes = ReturnType<typeof useThemes>;
