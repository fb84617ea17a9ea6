import { useRef, type ChangeEvent } from "react";
import { PublicToggle } from "../ui/atoms";
import { profileBackgroundPresets } from "../ui/constants";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { Card, CardTitle, Note } from "./ProfileCard";
import { useProfileState } from "./useProfile";

/** The banner's photo (upload, replace, remove), its presets, and whether it is public. */
export function BannerCard({ onPickPhoto }: { onPickPhoto: (e: ChangeEvent<HTMLInputElement>) => void }) {
  const theme = useTheme();
  const p = useProfileState();
  const bannerInput = useRef<HTMLInputElement>(null);
  const hasBannerPhoto = !!p.profileBackgroundUrl;
  return (
    <Card label="Profile Background">
      <CardTitle right={<PublicToggle value={p.publicBackground} onToggle={() => p.setPublicBackground((v) => !v)} />}>
        Profile Background
      </CardTitle>
      <Note>Shown at the top of your profile — visible to you and to group members viewing your profile.</Note>
      <div className="flex items-center gap-3 mb-3">
        <button
          type="button"
          onClick={() => bannerInput.current?.click()}
          className="px-3 py-2 text-[11px] uppercase tracking-widest rounded-sm"
          style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, fontFamily: fonts.mono }}
        >
          {hasBannerPhoto ? "Replace photo" : "Upload photo"}
        </button>
        {(hasBannerPhoto || p.profileBackgroundPreset) && (
          <button
            type="button"
            onClick={() => {
              p.setProfileBackgroundUrl("");
              p.chooseBackgroundPreset(null);
            }}
            className="text-xs underline"
          >
            Remove
          </button>
        )}
        <input
          ref={bannerInput}
          type="file"
          accept="image/*"
          className="hidden"
          data-testid="banner-input"
          onChange={onPickPhoto}
        />
      </div>
      <div className="text-xs mb-2" style={{ color: withAlpha(theme.text, 0.5) }}>
        No photo? Pick a default:
      </div>
      <div className="flex flex-wrap gap-2">
        {profileBackgroundPresets.map((preset) => (
          <button
            key={preset.id}
            type="button"
            title={preset.label}
            aria-label={`Banner ${preset.label}`}
            aria-pressed={p.profileBackgroundPreset === preset.id}
            onClick={() => p.chooseBackgroundPreset(preset.id)}
            className="rounded-sm"
            style={{
              width: 44,
              height: 32,
              background: preset.css,
              backgroundSize: preset.size,
              outline: p.profileBackgroundPreset === preset.id ? `2px solid ${theme.accent}` : "none",
              outlineOffset: 2,
            }}
          />
        ))}
      </div>
    </Card>
  );
}
