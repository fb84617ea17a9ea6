// Today's figures: the pairs left undone this week, the week's discipline and today's count.
import { Flame } from "lucide-react";
import { formatWeekdayDate } from "../store/dates";
import { fonts } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { caption, panelBorder } from "./todayLooks";
import { usePlannerState } from "./usePlanner";

export function LeftUndone() {
  const theme = useTheme();
  const { overdue } = usePlannerState().figures;
  if (overdue.length === 0) return null;
  return (
    <section
      aria-label="Left undone this week"
      className="rounded-sm p-4"
      style={{ background: theme.panel, border: panelBorder(theme) }}
    >
      <div className={`${caption} mb-2`} style={{ color: theme.accentSoft }}>
        Left undone this week
      </div>
      <ul className="space-y-1 text-sm">
        {overdue.map(({ task, dateKey }) => (
          <li key={`${task.id}:${dateKey}`} className="flex gap-1 min-w-0">
            <span className="truncate" title={task.name}>
              {task.name}
            </span>{" "}
            <span className="shrink-0" style={{ opacity: 0.5 }}>
              — {formatWeekdayDate(dateKey)}
            </span>
          </li>
        ))}
      </ul>
      <p className="text-xs mt-3" style={{ opacity: 0.6 }}>
        Consider lowering the frequency, pairing it with a task you already complete, or moving it earlier in the day.
      </p>
    </section>
  );
}

export function WeekFigures() {
  const theme = useTheme();
  const { stats, tasksTodayReal, openTodayCount } = usePlannerState().figures;
  const totalToday = tasksTodayReal.length;
  const panel = { background: theme.panel, border: panelBorder(theme) };
  return (
    <div className="grid grid-cols-2 gap-4">
      <section aria-label="This Week's Discipline" className="rounded-sm p-4" style={panel}>
        <div className={caption} style={{ opacity: 0.6 }}>
          This Week's Discipline
        </div>
        <div className="text-4xl mt-2" style={{ fontFamily: fonts.heading }}>
          {stats.pct}%
        </div>
        <div className="text-xs mt-1" style={{ opacity: 0.6 }}>
          {stats.completed} of {stats.scheduled} tasks completed
        </div>
      </section>
      <section aria-label="Today's tasks done" className="rounded-sm p-4" style={panel}>
        <div className={`${caption} flex items-center gap-1`} style={{ opacity: 0.6 }}>
          <Flame size={12} style={{ color: theme.accent }} /> Today
        </div>
        <div className="text-4xl mt-2" style={{ fontFamily: fonts.heading }}>
          {totalToday - openTodayCount}/{totalToday}
        </div>
        <div className="text-xs mt-1" style={{ opacity: 0.6 }}>
          tasks done today
        </div>
      </section>
    </div>
  );
}
