// Fixed colours of the sign-in, code and loading screens; they stand outside the theme.
export const authPalette = {
  bg: "#1B1716",
  card: "#2A1F1A",
  accent: "#C09373",
  accentSoft: "#D3AC94",
  text: "#F2E7DA",
  textOnAccent: "#1B1716",
} as const;

export const errorColor = "#E0A9A9";
