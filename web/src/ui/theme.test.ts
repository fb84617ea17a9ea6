import { describe, expect, it } from "vitest";
import {
  buildCustomTheme,
  contrastText,
  lighten,
  mixColors,
  resolveTheme,
  themePresets,
  withAlpha,
  type CustomTheme,
} from "./theme";
import { pageBackground } from "../shell/background";

describe("colour helpers", () => {
  it.each([
    ["#1B1716", 0.88, "rgba(27,23,22,0.88)"],
    ["#F2E7DA", 0.1, "rgba(242,231,218,0.1)"],
    ["#c09373", 1, "rgba(192,147,115,1)"],
    ["#000000", 0, "rgba(0,0,0,0)"],
  ])("withAlpha(%s, %s) = %s", (colour, alpha, expected) => {
    expect(withAlpha(colour, alpha)).toBe(expected);
  });

  it.each([
    ["#1B1716", 0.35, "#6b6868"],
    ["#C09373", 0.18, "#cba68c"],
    ["#ABCDEF", 0, "#abcdef"],
    ["#123456", 1, "#ffffff"],
  ])("lighten(%s, %s) = %s", (colour, fraction, expected) => {
    expect(lighten(colour, fraction)).toBe(expected);
  });

  it.each([
    ["#999999", "#F2E7DA"], // luma exactly 0.6 is not above the boundary
    ["#9A9A9A", "#1B1716"],
    ["#C09373", "#1B1716"], // luma about 0.615
    ["#1B1716", "#F2E7DA"],
    ["#F8F2EA", "#1B1716"],
    ["#ffffff", "#1B1716"],
  ])("contrastText(%s) = %s", (colour, expected) => {
    expect(contrastText(colour)).toBe(expected);
  });

  it.each([
    ["#1B1716", "#F2E7DA", 0.08, "#2c2826"],
    ["#1B1716", "#F2E7DA", 0.16, "#3d3835"],
    ["#F8F2EA", "#1B1716", 0.08, "#e6e0d9"],
    ["#F8F2EA", "#1B1716", 0.16, "#d5cfc8"],
    ["#000000", "#FFFFFF", 0.5, "#808080"], // 127.5 rounds up
  ])("mixColors(%s, %s, %s) = %s", (a, b, f, expected) => {
    expect(mixColors(a, b, f)).toBe(expected);
  });
});

describe("buildCustomTheme", () => {
  it("derives a dark theme from its background and accent", () => {
    expect(buildCustomTheme("#1B1716", "#C09373", "", "My Theme", "")).toEqual({
      id: "custom",
      name: "My Theme",
      light: false,
      bg: "#1B1716",
      bgCss: "#1B1716",
      panel: "#2c2826",
      panel2: "#3d3835",
      text: "#F2E7DA",
      accent: "#C09373",
      accentSoft: "#cba68c",
      textOnAccent: "#1B1716",
      backgroundImage: "",
      swatch: "linear-gradient(135deg, #1B1716, #C09373)",
    });
  });

  it("gives a light background dark text and darker panels", () => {
    const t = buildCustomTheme("#F8F2EA", "#3B2A22", "", "Paper", "");
    expect([t.text, t.light, t.panel, t.panel2, t.textOnAccent]).toEqual([
      "#1B1716",
      true,
      "#e6e0d9",
      "#d5cfc8",
      "#F2E7DA",
    ]);
  });

  it("makes a gradient from a second colour, and defaults an empty background and name", () => {
    const t = buildCustomTheme("", "#C09373", undefined, "", "#6b6868");
    expect(t.bg).toBe("#1B1716");
    expect(t.name).toBe("Custom");
    expect(t.backgroundImage).toBe("");
    expect(t.bgCss).toBe("linear-gradient(135deg, #1B1716, #6b6868)");
    expect(t.swatch).toBe("linear-gradient(135deg, #1B1716, #6b6868 60%, #C09373)");
  });
});

describe("resolveTheme", () => {
  const rows: CustomTheme[] = [
    { id: "t1", name: "Sea", bg_color: "#F8F2EA", bg_color2: "", accent: "#3B2A22", background_image: "" },
  ];
  it.each([
    ["custom:t1", "custom", "Sea"],
    ["custom:gone", "suede", "Suede"], // deleted elsewhere: suede, themeId unchanged by the caller
    ["custom:", "suede", "Suede"],
    ["custom", "suede", "Suede"], // the legacy value names no preset
    ["oxblood", "oxblood", "Oxblood"],
    ["velvet", "suede", "Suede"],
    ["", "suede", "Suede"],
  ])("%j gives %s", (themeId, id, name) => {
    const t = resolveTheme(themeId, rows);
    expect([t.id, t.name]).toEqual([id, name]);
  });

  it("keeps the six presets in order with suede first", () => {
    expect(themePresets.map((t) => t.id)).toEqual(["suede", "cashmere", "leopard", "croc", "oxblood", "flint"]);
    expect(themePresets.filter((t) => t.light).map((t) => t.id)).toEqual(["cashmere"]);
  });
});

describe("pageBackground", () => {
  const prefix = "https://backend.test/storage/v1/object/public/";
  it("veils a stored photo at 0.88 of the page colour, quoted", () => {
    const t = buildCustomTheme("#1B1716", "#C09373", prefix + "avatars/u/bg-1.jpg", "Photo", "");
    expect(pageBackground(t, prefix)).toBe(
      `linear-gradient(rgba(27,23,22,0.88), rgba(27,23,22,0.88)), url("${prefix}avatars/u/bg-1.jpg") center/cover fixed`,
    );
  });
  it("ignores a photo from elsewhere and falls back to the CSS background, then the colour", () => {
    const t = buildCustomTheme("#1B1716", "#C09373", "https://elsewhere.example/x.jpg", "", "#6b6868");
    expect(pageBackground(t, prefix)).toBe("linear-gradient(135deg, #1B1716, #6b6868)");
    expect(pageBackground(themePresets[2], prefix)).toBe("#231A14");
  });
});
