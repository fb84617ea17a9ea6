import { cssUrl, safePicture } from "../backend/safeUrl";
import { withAlpha, type Theme } from "../ui/theme";

/** The page background of a theme: its photo under a veil of the page colour, else its CSS or colour. */
export function pageBackground(theme: Theme, prefix?: string): string {
  const photo = safePicture(theme.backgroundImage, prefix);
  if (photo) {
    const veil = withAlpha(theme.bg, 0.88);
    return `linear-gradient(${veil}, ${veil}), ${cssUrl(photo)} center/cover fixed`;
  }
  return theme.bgCss || theme.bg;
}
