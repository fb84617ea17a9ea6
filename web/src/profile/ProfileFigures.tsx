import type { ReactNode } from "react";
import { Flame, Shield } from "lucide-react";
import { usePlannerState } from "../planner/usePlanner";
import { useThemesState } from "../themes/useThemes";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { caption } from "./ProfileCard";

function Figure({ value, label }: { value: ReactNode; label: string }) {
  const theme = useTheme();
  return (
    <div
      className="rounded-sm p-4"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <div className="text-2xl truncate" style={{ fontFamily: fonts.heading }}>
        {value}
      </div>
      <div className={`${caption} mt-1`} style={{ opacity: 0.5 }}>
        {label}
      </div>
    </div>
  );
}

/** The week's share done, the streak (with its forgiven day), the tasks done ever and the theme in use. */
export function ProfileFigures() {
  const theme = useTheme();
  const { stats, currentStreak, graceUsed, totalCompletedEver } = usePlannerState().figures;
  const themeName = useThemesState().theme.name;
  return (
    <div className="grid grid-cols-2 md:grid-cols-4 gap-3">
      <Figure value={`${stats.pct}%`} label="This week" />
      <Figure
        value={
          <span className="flex items-center gap-1">
            <Flame size={18} style={{ color: theme.accent }} />
            {currentStreak}
            {graceUsed && (
              <span title="A missed day was forgiven to protect this streak">
                <Shield size={12} style={{ opacity: 0.6 }} />
              </span>
            )}
          </span>
        }
        label="Day streak"
      />
      <Figure value={totalCompletedEver} label="Tasks done" />
      <Figure value={themeName} label="Current theme" />
    </div>
  );
}
