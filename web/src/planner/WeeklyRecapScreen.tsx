import type { ReactNode } from "react";
import { TrendingDown, TrendingUp } from "lucide-react";
import { fonts } from "../ui/looks";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import type { WeeklyRecap } from "./stats";
import { usePlannerState } from "./usePlanner";

const RISING = "#7C9470";
const FALLING = "#C4674A";

function Card({ title, theme, children }: { title: string; theme: Theme; children: ReactNode }) {
  return (
    <section
      aria-label={title}
      className="rounded-sm p-5"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <div className="text-[10px] uppercase tracking-widest font-mono mb-2" style={{ opacity: 0.6 }}>
        {title}
      </div>
      {children}
    </section>
  );
}

/** The three cards of a recap: this week with its trend, the best category, last week. */
export function RecapFigures({ recap }: { recap: WeeklyRecap }) {
  const theme = useTheme();
  const { thisWeek, lastWeek, trend } = recap;
  const rising = trend >= 0;
  const TrendIcon = rising ? TrendingUp : TrendingDown;
  return (
    <div
      className="rounded-sm p-4 grid gap-4 md:grid-cols-3"
      style={{ background: theme.bg, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <Card title="This Week" theme={theme}>
        <div className="text-4xl" style={{ fontFamily: fonts.heading }}>
          {thisWeek.pct}%
        </div>
        <div
          data-testid="trend"
          data-trend={rising ? "up" : "down"}
          className="text-xs mt-1 flex items-center gap-1"
          style={{ color: rising ? RISING : FALLING }}
        >
          <TrendIcon size={13} /> {Math.abs(trend)} pts vs last week
        </div>
      </Card>
      <Card title="Best Category" theme={theme}>
        <div className="text-2xl" style={{ fontFamily: fonts.heading }}>
          {thisWeek.bestCategory ?? "—"}
        </div>
        <div className="text-xs mt-1" style={{ opacity: 0.6 }}>
          carried the week
        </div>
      </Card>
      <Card title="Last Week, For Reference" theme={theme}>
        <div className="text-sm">
          {lastWeek.completed} of {lastWeek.scheduled} tasks completed — {lastWeek.pct}%
        </div>
      </Card>
    </div>
  );
}

export function WeeklyRecapScreen() {
  const theme = useTheme();
  const { weeklyRecap } = usePlannerState().figures;
  return (
    <div className="p-6 md:p-10 max-w-3xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <header>
        <div className="text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          Every Sunday Evening
        </div>
        <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
          Weekly Recap
        </h1>
        <p className="text-sm mt-2" style={{ opacity: 0.7 }}>
          A short look back before the week ahead — how much got done, and where. Real numbers, drawn from this week so
          far.
        </p>
      </header>
      <RecapFigures recap={weeklyRecap} />
    </div>
  );
}
