import { themePresets } from "./theme";

export interface ProfileBackgroundPreset {
  id: string;
  label: string;
  css: string;
  size: string;
}

const presetTileSize: Record<string, string> = { leopard: "26px 26px", croc: "18px 18px" };

export const profileBackgroundPresets: readonly ProfileBackgroundPreset[] = themePresets.map((t) => ({
  id: t.id,
  label: t.name,
  css: t.swatch,
  size: presetTileSize[t.id] ?? "cover",
}));

export const genderOptions: readonly string[] = ["Woman", "Man", "Nonbinary", "Prefer not to say"];

export const financeCategories: readonly string[] = [
  "Housing",
  "Business",
  "Food",
  "Transport",
  "Subscriptions",
  "Savings",
  "Health",
  "Fun",
  "Other",
];
