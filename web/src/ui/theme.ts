// The theme record every component draws with, the six presets, custom-theme derivation
// and the colour helpers behind every tint.

export interface Theme {
  id: string;
  name: string;
  light?: boolean;
  bg: string;
  bgCss?: string;
  panel: string;
  panel2: string;
  text: string;
  accent: string;
  accentSoft: string;
  textOnAccent: string;
  backgroundImage?: string;
  swatch: string;
}

/** A `custom_themes` row as the front end holds it. */
export interface CustomTheme {
  id: string;
  user_id?: string;
  name: string;
  bg_color: string;
  bg_color2?: string | null;
  accent: string;
  background_image?: string | null;
  created_at?: string;
}

export const themePresets: readonly Theme[] = [
  {
    id: "suede",
    name: "Suede",
    bg: "#1B1716",
    panel: "#2A1F1A",
    panel2: "#3B2A22",
    accent: "#C09373",
    accentSoft: "#D3AC94",
    text: "#F2E7DA",
    textOnAccent: "#1B1716",
    swatch: "linear-gradient(135deg, #1B1716, #3B2A22)",
  },
  {
    id: "cashmere",
    name: "Cashmere",
    light: true,
    bg: "#F8F2EA",
    panel: "#F2E7DA",
    panel2: "#EADFCF",
    accent: "#3B2A22",
    accentSoft: "#6B5748",
    text: "#1B1716",
    textOnAccent: "#F2E7DA",
    swatch: "linear-gradient(135deg, #F8F2EA, #E4D6C4)",
  },
  {
    id: "leopard",
    name: "Leopard",
    bg: "#231A14",
    panel: "#2E2119",
    panel2: "#3F2C1E",
    accent: "#C99A5B",
    accentSoft: "#D9AE78",
    text: "#F5EBDC",
    textOnAccent: "#1F160F",
    swatch:
      "radial-gradient(ellipse 8px 6px at 20% 30%, #1F160F 40%, transparent 42%)," +
      "radial-gradient(ellipse 6px 5px at 60% 55%, #1F160F 40%, transparent 42%)," +
      "radial-gradient(ellipse 7px 5px at 85% 20%, #1F160F 40%, transparent 42%)," +
      "radial-gradient(ellipse 6px 4px at 40% 78%, #1F160F 40%, transparent 42%), #C99A5B",
  },
  {
    id: "croc",
    name: "Croc",
    bg: "#170F0C",
    panel: "#211712",
    panel2: "#2C1F18",
    accent: "#9C7A52",
    accentSoft: "#B99568",
    text: "#EDE2D2",
    textOnAccent: "#170F0C",
    swatch:
      "linear-gradient(45deg, #170F0C 25%, transparent 25%), linear-gradient(-45deg, #170F0C 25%, transparent 25%), #4A3223",
  },
  {
    id: "oxblood",
    name: "Oxblood",
    bg: "#1D1315",
    panel: "#2A1A1D",
    panel2: "#3A2226",
    accent: "#9C4B4F",
    accentSoft: "#BF767B",
    text: "#F2E4E1",
    textOnAccent: "#1D1315",
    swatch: "linear-gradient(135deg, #1D1315, #5A2C31)",
  },
  {
    id: "flint",
    name: "Flint",
    bg: "#1C1C1E",
    panel: "#262628",
    panel2: "#323234",
    accent: "#9C9284",
    accentSoft: "#B7AEA0",
    text: "#ECE9E3",
    textOnAccent: "#1C1C1E",
    swatch: "linear-gradient(135deg, #1C1C1E, #46423C)",
  },
];

export const defaultTheme: Theme = themePresets[0];

const DARK_TEXT = "#1B1716";
const LIGHT_TEXT = "#F2E7DA";

function channels(colour: string): [number, number, number] {
  const hex = colour.replace("#", "");
  return [parseInt(hex.slice(0, 2), 16), parseInt(hex.slice(2, 4), 16), parseInt(hex.slice(4, 6), 16)];
}

function hexPair(value: number): string {
  // Math.round takes halves up for the non-negative channels we produce.
  const n = Math.min(255, Math.max(0, Math.round(value)));
  return n.toString(16).padStart(2, "0");
}

export function withAlpha(colour: string, alpha: number): string {
  const [r, g, b] = channels(colour);
  return `rgba(${r},${g},${b},${alpha})`;
}

export function lighten(colour: string, fraction: number): string {
  return (
    "#" +
    channels(colour)
      .map((c) => hexPair(c + (255 - c) * fraction))
      .join("")
  );
}

export function contrastText(colour: string): string {
  const [r, g, b] = channels(colour);
  const luma = (0.299 * r + 0.587 * g + 0.114 * b) / 255;
  return luma > 0.6 ? DARK_TEXT : LIGHT_TEXT;
}

export function mixColors(a: string, b: string, fraction: number): string {
  const ca = channels(a);
  const cb = channels(b);
  return "#" + ca.map((x, i) => hexPair(x + (cb[i] - x) * fraction)).join("");
}

export function buildCustomTheme(
  bgColor: string | null | undefined,
  accent: string,
  backgroundImage?: string | null,
  name?: string | null,
  bgColor2?: string | null,
): Theme {
  const bg = bgColor || DARK_TEXT;
  const text = contrastText(bg);
  const second = bgColor2 || "";
  return {
    id: "custom",
    name: name || "Custom",
    light: contrastText(bg) === DARK_TEXT,
    bg,
    bgCss: second ? `linear-gradient(135deg, ${bg}, ${second})` : bg,
    panel: mixColors(bg, text, 0.08),
    panel2: mixColors(bg, text, 0.16),
    text,
    accent,
    accentSoft: lighten(accent, 0.18),
    textOnAccent: contrastText(accent),
    backgroundImage: backgroundImage || "",
    swatch: second
      ? `linear-gradient(135deg, ${bg}, ${second} 60%, ${accent})`
      : `linear-gradient(135deg, ${bg}, ${accent})`,
  };
}

/** The current theme for a profile's theme id and the user's custom themes. */
export function resolveTheme(themeId: string, customThemes: readonly CustomTheme[]): Theme {
  if (themeId.startsWith("custom:")) {
    const id = themeId.slice(7);
    const row = customThemes.find((t) => t.id === id);
    if (row) {
      return buildCustomTheme(row.bg_color, row.accent, row.background_image, row.name, row.bg_color2);
    }
  }
  return themePresets.find((t) => t.id === themeId) ?? defaultTheme;
}
