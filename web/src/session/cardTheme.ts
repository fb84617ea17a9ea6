// The few theme colours the set-up card draws with. Inside the app these come from the UI kit's
// `useTheme`; until that hook is wired in here (one import), the card uses the first preset's values.
import { authPalette } from "./authPalette";

export interface CardTheme {
  panel: string;
  text: string;
  accent: string;
  accentSoft: string;
  textOnAccent: string;
}

const fallbackTheme: CardTheme = {
  panel: authPalette.card,
  text: authPalette.text,
  accent: authPalette.accent,
  accentSoft: authPalette.accentSoft,
  textOnAccent: authPalette.textOnAccent,
};

export function useCardTheme(): CardTheme {
  return fallbackTheme;
}

/** "#RRGGBB" at an opacity, as an rgba colour; anything else is returned unchanged. */
export function alpha(hex: string, opacity: number): string {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  if (!match) return hex;
  const [r, g, b] = match.slice(1).map((part) => parseInt(part, 16));
  return `rgba(${r},${g},${b},${opacity})`;
}
