import { Award, Eye, EyeOff, Trophy } from "lucide-react";
import { usePlannerState } from "../planner/usePlanner";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { Card, CardTitle } from "./ProfileCard";
import { useProfileState } from "./useProfile";

export function BadgePill({ label }: { label: string }) {
  const theme = useTheme();
  return (
    <span
      className="flex items-center gap-1 rounded-full px-2.5 py-1 text-[11px]"
      style={{ background: withAlpha(theme.accent, 0.15), color: theme.accentSoft }}
    >
      <Award size={11} />
      {label}
    </span>
  );
}

/** The badges earned so far, and whether group members see them. */
export function BadgesCard() {
  const { badgesVisible, setBadgesVisible } = useProfileState();
  const { earnedBadges } = usePlannerState().figures;
  return (
    <Card label="Badges">
      <CardTitle
        icon={<Trophy size={13} />}
        right={
          <button
            type="button"
            onClick={() => setBadgesVisible((v) => !v)}
            className="flex items-center gap-1 text-xs"
            style={{ opacity: 0.7 }}
          >
            {badgesVisible ? <Eye size={12} /> : <EyeOff size={12} />}
            {badgesVisible ? "Visible" : "Hidden"}
          </button>
        }
      >
        Badges
      </CardTitle>
      {earnedBadges.length === 0 ? (
        <p className="text-sm" style={{ opacity: 0.6 }}>
          Keep going — your first badge is a 3-day streak away.
        </p>
      ) : (
        <div className="flex flex-wrap gap-2">
          {earnedBadges.map((b) => (
            <BadgePill key={b.id} label={b.label} />
          ))}
        </div>
      )}
    </Card>
  );
}
