import { ChevronRight, Eye, X } from "lucide-react";
import { usePlannerState } from "../planner/usePlanner";
import { Avatar } from "./Avatar";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { BadgePill } from "./Badges";
import { bannerStyle } from "./bannerStyle";
import { caption } from "./ProfileCard";
import { useProfileState } from "./useProfile";

export function PreviewAsOthersButton() {
  const theme = useTheme();
  const { setShowAsOthers } = useProfileState();
  return (
    <button
      type="button"
      onClick={() => setShowAsOthers(true)}
      className="flex items-center gap-2 px-4 py-3 rounded-sm text-sm text-left"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <Eye size={14} />
      <span className="flex-1">Preview how others see you</span>
      <ChevronRight size={14} />
    </button>
  );
}

/** The profile as group members see it: banner, photo, name, streak and (when shown) the badges. */
export function AsOthersSee() {
  const theme = useTheme();
  const p = useProfileState();
  const { currentStreak, earnedBadges } = usePlannerState().figures;
  const banner = bannerStyle(
    p.profileBackgroundPreset,
    p.profileBackgroundUrl,
    withAlpha(theme.bg, 0.1),
    withAlpha(theme.panel, 0.9),
  );
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center p-4" style={{ background: "rgba(0,0,0,0.6)" }}>
      <div
        role="dialog"
        aria-label="As seen in your groups"
        className="relative w-full max-w-[20rem] rounded-sm overflow-hidden"
        style={{ background: theme.panel }}
      >
        <button
          type="button"
          aria-label="Close preview"
          onClick={() => p.setShowAsOthers(false)}
          className="absolute top-2 right-2 z-10"
          style={{ color: "#fff" }}
        >
          <X size={16} />
        </button>
        {banner && <div className="h-20" style={banner} />}
        <div className="p-5 flex flex-col items-center text-center gap-2">
          <div className={caption} style={{ color: theme.accentSoft }}>
            As seen in your groups
          </div>
          <Avatar avatarUrl={p.avatarUrl} avatarChoice={p.avatarChoice} name={p.name} sizeClass="w-16 h-16 text-xl" />
          <div className="text-lg" style={{ fontFamily: fonts.heading }}>
            {p.name}
          </div>
          <div className="text-xs" style={{ opacity: 0.6 }}>
            {currentStreak}-day streak
          </div>
          {p.badgesVisible && earnedBadges.length > 0 ? (
            <div className="flex flex-wrap justify-center gap-1.5">
              {earnedBadges.map((b) => (
                <BadgePill key={b.id} label={b.label} />
              ))}
            </div>
          ) : (
            <div className="text-xs" style={{ opacity: 0.5 }}>
              No badges shown
            </div>
          )}
          <p className="text-[11px] mt-2" style={{ opacity: 0.45 }}>
            Age, pronouns, and your motto stay private from group members, unless you've chosen to make them public in
            Settings.
          </p>
        </div>
      </div>
    </div>
  );
}
