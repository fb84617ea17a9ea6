import { profileBackgroundPresets } from "../ui/constants";
import { cssUrl, safePicture } from "../backend/safeUrl";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";

/** The 80 px band across a profile card: a preset's pattern, else a photo of our storage, else nothing. */
export function ProfileBanner({ preset, url }: { preset?: string | null; url?: string | null }) {
  const theme = useTheme();
  if (preset) {
    // An unknown preset keeps the band, empty.
    const entry = profileBackgroundPresets.find((p) => p.id === preset);
    return (
      <div
        data-banner="preset"
        className="w-full"
        style={{ height: 80, ...(entry ? { background: entry.css, backgroundSize: entry.size } : {}) }}
      />
    );
  }
  const photo = safePicture(url);
  if (!photo) return null;
  const veil = `linear-gradient(${withAlpha(theme.bg, 0.1)}, ${withAlpha(theme.panel, 0.9)})`;
  return (
    <div
      data-banner="photo"
      className="w-full"
      style={{
        height: 80,
        backgroundImage: `${veil}, ${cssUrl(photo)}`,
        backgroundPosition: "center",
        backgroundSize: "cover",
      }}
    />
  );
}
