// The session screens show before App's global styles mount, so they load the self-hosted faces
// themselves; the sheet is the same one the rest of the page uses, bundled into the style sheet.
import "../ui/fonts.css";

const css = `.auth-display{font-family:"Playfair Display",Georgia,serif}.auth-mono{font-family:"DM Mono",ui-monospace,monospace}`;

/** Style element with the type classes of the loading mark, the sign-in screen and the code screen. */
export function AuthFontStyles() {
  return <style data-auth-fonts="">{css}</style>;
}
