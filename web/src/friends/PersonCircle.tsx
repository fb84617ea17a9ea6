import type { CSSProperties } from "react";
import { fonts } from "../ui/looks";
import { safePicture } from "../backend/safeUrl";
import { useTheme } from "../ui/ThemeContext";

/** A person's small round picture: their photo, else the first letter of their name, else "?". */
export function PersonCircle({ url, name, size }: { url?: string | null; name?: string | null; size: number }) {
  const theme = useTheme();
  const photo = safePicture(url);
  const style: CSSProperties = { width: size, height: size };
  if (photo) {
    return (
      <span className="shrink-0 rounded-full overflow-hidden inline-block" style={style} data-person-circle="photo">
        <img src={photo} alt="" className="w-full h-full object-cover" />
      </span>
    );
  }
  return (
    <span
      className="shrink-0 rounded-full inline-flex items-center justify-center text-sm"
      style={{ ...style, background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.heading }}
      data-person-circle="initial"
    >
      {(name ?? "").charAt(0).toUpperCase() || "?"}
    </span>
  );
}
