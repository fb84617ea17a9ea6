import { useRef, type ChangeEvent } from "react";
import { Camera } from "lucide-react";
import { FieldLabel, PublicToggle } from "../ui/atoms";
import { Avatar } from "./Avatar";
import { screenCaption, screenHeading } from "../ui/looks";
import { profileNameMaxLength, profileTaglineMaxLength } from "../ui/profileLimits";
import { safePicture } from "../backend/safeUrl";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { bannerStyle } from "./bannerStyle";
import { caption, fieldClass, fieldStyle } from "./ProfileCard";
import { useProfileState } from "./useProfile";

/** The screen's title, the banner, and the photo beside the name and the motto. */
export function ProfileHeader({ onPickAvatar }: { onPickAvatar: (e: ChangeEvent<HTMLInputElement>) => void }) {
  const theme = useTheme();
  const p = useProfileState();
  const avatarInput = useRef<HTMLInputElement>(null);
  const banner = bannerStyle(
    p.profileBackgroundPreset,
    p.profileBackgroundUrl,
    withAlpha(theme.bg, 0.15),
    withAlpha(theme.bg, 0.55),
  );
  const input = fieldStyle(theme);
  return (
    <>
      <div>
        <div className={caption} style={screenCaption(theme)}>
          Your Profile
        </div>
        <h1 className="text-3xl mt-1" style={screenHeading(theme)}>
          Profile
        </h1>
      </div>

      {banner && (
        <div
          data-testid="profile-banner"
          data-photo={p.profileBackgroundPreset ? undefined : safePicture(p.profileBackgroundUrl)}
          className="w-full h-32 rounded-sm"
          style={banner}
        />
      )}

      <div className="flex gap-4 items-start">
        <div className="relative shrink-0">
          <Avatar avatarUrl={p.avatarUrl} avatarChoice={p.avatarChoice} name={p.name} sizeClass="w-20 h-20 text-2xl" />
          <button
            type="button"
            aria-label="Change photo"
            onClick={() => avatarInput.current?.click()}
            className="absolute -bottom-0.5 -right-0.5 w-7 h-7 rounded-full flex items-center justify-center"
            style={{ background: theme.panel, boxShadow: `0 0 0 2px ${theme.bg}`, color: theme.text }}
          >
            <Camera size={13} />
          </button>
          <input
            ref={avatarInput}
            type="file"
            accept="image/*"
            className="hidden"
            data-testid="avatar-input"
            onChange={onPickAvatar}
          />
        </div>
        <div className="flex-1 min-w-0 flex flex-col gap-3">
          <label className="block">
            <FieldLabel>Name</FieldLabel>
            <input
              aria-label="Name"
              value={p.name}
              maxLength={profileNameMaxLength}
              onChange={(e) => p.setName(e.target.value)}
              className={fieldClass}
              style={input}
            />
          </label>
          <div>
            <div className="flex items-center justify-between">
              <FieldLabel>Personal motto (optional)</FieldLabel>
              <PublicToggle value={p.publicTagline} onToggle={() => p.setPublicTagline((v) => !v)} />
            </div>
            <input
              aria-label="Personal motto"
              value={p.tagline}
              maxLength={profileTaglineMaxLength}
              placeholder="Discipline is self-love."
              onChange={(e) => p.setTagline(e.target.value)}
              className={`${fieldClass} italic`}
              style={input}
            />
          </div>
        </div>
      </div>
    </>
  );
}
