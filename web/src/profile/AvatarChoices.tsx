import type { CSSProperties } from "react";
import { avatarChoices } from "./Avatar";
import { safePicture } from "../backend/safeUrl";
import { useTheme } from "../ui/ThemeContext";
import { Note } from "./ProfileCard";
import { useProfileState } from "./useProfile";

/** The generated avatars; none shows as chosen while a photo is in use. */
export function AvatarChoices() {
  const theme = useTheme();
  const { avatarUrl, avatarChoice, chooseGeneratedAvatar } = useProfileState();
  const hasAvatarPhoto = !!safePicture(avatarUrl);
  return (
    <div>
      <Note>No photo? Pick something that fits — from the brand, or an animal that does.</Note>
      <div className="flex flex-wrap gap-2">
        {avatarChoices.map((choice) => {
          const chosen = !hasAvatarPhoto && avatarChoice === choice.id;
          const look: CSSProperties =
            choice.type === "pattern"
              ? { background: choice.bg, backgroundSize: choice.size ?? "cover" }
              : { background: choice.iconBg };
          const Icon = choice.type === "icon" ? choice.icon : null;
          return (
            <button
              key={choice.id}
              type="button"
              title={choice.label}
              aria-label={`Avatar ${choice.label}`}
              aria-pressed={chosen}
              onClick={() => chooseGeneratedAvatar(choice.id)}
              className="rounded-full flex items-center justify-center"
              style={{
                width: 44,
                height: 44,
                ...look,
                outline: chosen ? `2px solid ${theme.accent}` : "none",
                outlineOffset: 2,
              }}
            >
              {Icon && choice.type === "icon" && <Icon size={18} color={choice.iconColor} />}
            </button>
          );
        })}
      </div>
    </div>
  );
}
