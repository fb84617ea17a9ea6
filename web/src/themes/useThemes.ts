// The theme in use: a preset or one of the user's custom themes, and the saves and deletes of those.
import { useRef, useState } from "react";
import { resolveTheme, type CustomTheme, type Theme } from "../ui/theme";
import { backendClient } from "../backend/backendClient";
import { settle } from "../backend/query";
import type { Row, StoreClient } from "../store/client";
import { uploadPicture, type PictureStorage, type UploadResult } from "../backend/pictures";
import { stateContext } from "../ui/stateContext";

/** The themes editor's working copy of a custom theme. */
export interface ThemeDraft {
  id: string | null;
  name: string;
  bgColor: string;
  bgColor2: string;
  accent: string;
  backgroundImage: string;
}

export const newThemeDraft = (): ThemeDraft => ({
  id: null,
  name: "My Theme",
  bgColor: "#1B1716",
  bgColor2: "",
  accent: "#C09373",
  backgroundImage: "",
});

export const draftOfTheme = (row: CustomTheme): ThemeDraft => ({
  id: row.id,
  name: row.name,
  bgColor: row.bg_color,
  bgColor2: row.bg_color2 || "",
  accent: row.accent,
  backgroundImage: row.background_image || "",
});

/** The stored row of a draft, as the save writes it. */
export function themeRow(
  draft: ThemeDraft,
  id: string,
  userId: string,
  now: Date,
): CustomTheme & { updated_at: string } {
  return {
    id,
    user_id: userId,
    name: draft.name.trim() || "My Theme",
    bg_color: draft.bgColor,
    bg_color2: draft.bgColor2 || "",
    accent: draft.accent,
    background_image: draft.backgroundImage || "",
    updated_at: now.toISOString(),
  };
}

// The delete reads the rows it removed: only a removed row counts as done.
interface DeleteWithRows {
  delete(): {
    eq(
      c: string,
      v: unknown,
    ): { eq(c: string, v: unknown): { select(columns?: string): PromiseLike<{ data: unknown; error: unknown }> } };
  };
}

export interface ThemesOptions {
  client?: StoreClient;
  userId?: string;
  newId?: () => string;
  /** Where theme photos go: the session's storage unless a test hands in another. */
  storage?: PictureStorage;
}

export function useThemes({ client, userId, newId = () => crypto.randomUUID(), storage }: ThemesOptions = {}) {
  const [themeId, setStoredThemeId] = useState("suede");
  const [customThemes, setCustomThemes] = useState<CustomTheme[]>([]);
  // A legacy theme whose move failed: the save leaves the stored theme id alone until one is picked.
  const [omitThemeId, setOmitThemeId] = useState(false);
  // The operations are awaited by the editor; they read the newest theme id, not the one of their render.
  const current = useRef(themeId);
  current.current = themeId;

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

  const saveCustomTheme = async (draft: ThemeDraft): Promise<string | null> => {
    if (!userId || !client) return null;
    const id = draft.id ?? newId();
    const row = themeRow(draft, id, userId, new Date());
    const { error } = await settle(client.from("custom_themes").upsert(row as unknown as Row, { onConflict: "id" }));
    if (error) {
      console.error("save custom theme failed:", error);
      return null;
    }
    setCustomThemes((list) => {
      const at = list.findIndex((t) => t.id === id);
      if (at < 0) return [...list, row];
      const next = list.slice();
      next[at] = { ...list[at], ...row };
      return next;
    });
    return id;
  };

  /** Resolves true once the row is gone; a failure keeps the theme (and its use) as it was. */
  const deleteCustomTheme = async (customThemeId: string): Promise<boolean> => {
    if (!userId || !client) return false;
    const table = client.from("custom_themes") as unknown as DeleteWithRows;
    const { data, error } = await settle(table.delete().eq("id", customThemeId).eq("user_id", userId).select("id"));
    if (error || !Array.isArray(data) || data.length === 0) {
      console.error("delete custom theme failed:", error ?? new Error("no theme was deleted"));
      return false;
    }
    setCustomThemes((list) => list.filter((t) => t.id !== customThemeId));
    if (current.current === `custom:${customThemeId}`) setThemeId("suede");
    return true;
  };

  /** Stores a cropped photo for the editor's draft; null when nobody is signed in to own it. */
  const uploadThemePhoto = !userId
    ? null
    : (image: Blob | null): Promise<UploadResult> =>
        uploadPicture(storage ?? (backendClient.storage as unknown as PictureStorage), userId, "theme", image);

  return {
    themeId,
    setThemeId,
    customThemes,
    omitThemeId,
    theme,
    apply,
    selectTheme: (preset: Theme) => setThemeId(preset.id),
    saveCustomTheme,
    deleteCustomTheme,
    uploadThemePhoto,
  };
}

export type Themes = ReturnType<typeof useThemes>;

/** The one themes state of the signed-in app, provided by the shell. */
export const [ThemesProvider, useThemesState] = stateContext<Themes>("Themes");
