import type { CSSProperties } from "react";
import { profileBackgroundPresets } from "../ui/constants";
import { cssUrl, safePicture } from "../backend/safeUrl";

/** The banner's background: the preset when one is chosen (it wins), else the photo under a gradient. */
export function bannerStyle(
  preset: string | null,
  photoUrl: string,
  top: string,
  bottom: string,
): CSSProperties | null {
  const chosen = profileBackgroundPresets.find((p) => p.id === preset);
  if (chosen) return { background: chosen.css, backgroundSize: chosen.size };
  const photo = safePicture(photoUrl);
  if (photo) return { background: `linear-gradient(${top}, ${bottom}), ${cssUrl(photo)} center/cover` };
  return null;
}
