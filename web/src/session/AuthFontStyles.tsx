// The three faces of the session screens, carried inside the application module as data
// addresses: no font host is asked, and the page needs no extra files. Latin glyphs only; anything
// else falls back to the next family in the stack.
import playfair_400 from "@fontsource/playfair-display/files/playfair-display-latin-400-normal.woff2?inline";
import playfair_500 from "@fontsource/playfair-display/files/playfair-display-latin-500-normal.woff2?inline";
import playfair_600 from "@fontsource/playfair-display/files/playfair-display-latin-600-normal.woff2?inline";
import playfair_800 from "@fontsource/playfair-display/files/playfair-display-latin-800-normal.woff2?inline";
import playfair_500_italic from "@fontsource/playfair-display/files/playfair-display-latin-500-italic.woff2?inline";
import jost_300 from "@fontsource/jost/files/jost-latin-300-normal.woff2?inline";
import jost_400 from "@fontsource/jost/files/jost-latin-400-normal.woff2?inline";
import jost_500 from "@fontsource/jost/files/jost-latin-500-normal.woff2?inline";
import jost_600 from "@fontsource/jost/files/jost-latin-600-normal.woff2?inline";
import dmMono_400 from "@fontsource/dm-mono/files/dm-mono-latin-400-normal.woff2?inline";
import dmMono_500 from "@fontsource/dm-mono/files/dm-mono-latin-500-normal.woff2?inline";

const faces: Array<[family: string, style: string, weight: number, source: string]> = [
  ["Playfair Display", "normal", 400, playfair_400],
  ["Playfair Display", "normal", 500, playfair_500],
  ["Playfair Display", "normal", 600, playfair_600],
  ["Playfair Display", "normal", 800, playfair_800],
  ["Playfair Display", "italic", 500, playfair_500_italic],
  ["Jost", "normal", 300, jost_300],
  ["Jost", "normal", 400, jost_400],
  ["Jost", "normal", 500, jost_500],
  ["Jost", "normal", 600, jost_600],
  ["DM Mono", "normal", 400, dmMono_400],
  ["DM Mono", "normal", 500, dmMono_500],
];

const css =
  faces
    .map(
      ([family, style, weight, source]) =>
        `@font-face{font-family:"${family}";font-style:${style};font-weight:${weight};font-display:swap;` +
        `src:url("${source}") format("woff2")}`,
    )
    .join("") +
  `.auth-display{font-family:"Playfair Display",Georgia,serif}.auth-mono{font-family:"DM Mono",ui-monospace,monospace}`;

/** Style element with the fonts of the loading mark, the sign-in screen and the code screen. */
export function AuthFontStyles() {
  return <style data-auth-fonts="">{css}</style>;
}
