// The three faces of the session screens, served with the page's own assets (never from a font host).
import "@fontsource/playfair-display/400.css";
import "@fontsource/playfair-display/500.css";
import "@fontsource/playfair-display/600.css";
import "@fontsource/playfair-display/800.css";
import "@fontsource/playfair-display/500-italic.css";
import "@fontsource/jost/300.css";
import "@fontsource/jost/400.css";
import "@fontsource/jost/500.css";
import "@fontsource/jost/600.css";
import "@fontsource/dm-mono/400.css";
import "@fontsource/dm-mono/500.css";

const css = `.auth-display{font-family:"Playfair Display",Georgia,serif}.auth-mono{font-family:"DM Mono",ui-monospace,monospace}`;

/** Style element that brings in the session screens' fonts; the @font-face rules come from the imports above. */
export function AuthFontStyles() {
  return <style data-auth-fonts="">{css}</style>;
}
