import type { CSSProperties } from "react";
import { withAlpha, type Theme } from "./theme";

// The recurring looks every screen shares, as inline styles from the current theme.

export const fonts = {
  heading: "Playfair Display, serif",
  body: "Jost, sans-serif",
  mono: "DM Mono, monospace",
} as const;

export const errorColour = "#E0A9A9";

/** The caption above a screen's heading (with "text-[10px] uppercase tracking-widest font-mono"). */
export const screenCaption = (t: Theme): CSSProperties => ({ color: t.accentSoft });
export const screenHeading = (t: Theme): CSSProperties => ({ fontFamily: fonts.heading, color: t.text });

/** With "uppercase tracking-widest text-[11px] rounded-sm disabled:opacity-50". */
export const primaryButton = (t: Theme): CSSProperties => ({
  background: t.accent,
  color: t.textOnAccent,
  fontFamily: fonts.mono,
});

export const outlinedButton = (t: Theme): CSSProperties => ({
  border: `1px solid ${withAlpha(t.text, 0.25)}`,
  color: t.text,
  fontFamily: fonts.mono,
});

/** With "rounded-sm". */
export const card = (t: Theme): CSSProperties => ({
  background: t.panel,
  border: `1px solid ${withAlpha(t.text, 0.1)}`,
});

export const textInput = (t: Theme): CSSProperties => ({
  background: "transparent",
  border: `1px solid ${withAlpha(t.text, 0.25)}`,
  color: t.text,
  colorScheme: t.light ? "light" : "dark",
});

export const dialogOverlay: CSSProperties = { background: "rgba(0,0,0,0.6)" };
