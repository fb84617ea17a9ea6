import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { useMemo } from "react";
import { computeMonthWeeks, dayOfMonth, formatMonthYear, formatWeekdayDate, type DateKey } from "../store/dates";
import { isScheduledOn, type Task } from "../store/tasks";
import { useSharedTodayKey } from "../store/TodayKey";
import { usePlannerState } from "./usePlanner";

const SHOWN_PER_DAY = 3;
const modes = [
  ["weekly", "Weekly"],
  ["monthly", "Monthly"],
] as const;

/** The first tasks of the list that fall on `key`, done or not. */
const shownOn = (tasks: readonly Task[], key: DateKey) => tasks.filter((t) => isScheduledOn(t, key)).slice(0, SHOWN_PER_DAY);

// "Weekly" shows the week the window opened in; "Monthly" the current month as a grid of its
// weeks, each day with the same first tasks as in the week.
export function CalendarScreen() {
  const { calendarMode, setCalendarMode, weekKeys, tasks } = usePlannerState();
  const theme = useTheme();
  const today = useSharedTodayKey();
  const monthWeeks = useMemo(() => computeMonthWeeks(today), [today]);
  const gridStyle = { border: `1px solid ${withAlpha(theme.text, 0.1)}`, gap: 1, background: withAlpha(theme.text, 0.1) };
  const taskList = (key: DateKey) => (
    <ul className="space-y-1">
      {shownOn(tasks, key).map((t) => (
        <li key={t.id} className="text-[11px] truncate" style={{ opacity: 0.6 }}>
          • {t.name}
        </li>
      ))}
    </ul>
  );
  return (
    <div className="p-6 md:p-10 max-w-5xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <header>
        <div className="text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          Your Week, At a Glance
        </div>
        <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
          Calendar
        </h1>
      </header>
      <div className="flex gap-2" role="group" aria-label="Calendar mode">
        {modes.map(([mode, label]) => {
          const active = calendarMode === mode;
          return (
            <button
              key={mode}
              type="button"
              aria-pressed={active}
              onClick={() => setCalendarMode(mode)}
              className="rounded-full text-[11px] uppercase tracking-widest px-3 py-1"
              style={
                active
                  ? { background: theme.accent, color: theme.textOnAccent, border: `1px solid ${theme.accent}`, fontFamily: fonts.mono }
                  : { background: "transparent", color: theme.text, border: `1px solid ${withAlpha(theme.text, 0.2)}`, fontFamily: fonts.mono }
              }
            >
              {label}
            </button>
          );
        })}
      </div>
      {calendarMode === "monthly" ? (
        <div>
          <h2 className="text-xl mb-3" style={{ fontFamily: fonts.heading }}>
            {formatMonthYear(today)}
          </h2>
          <div className="grid grid-cols-7 rounded-sm overflow-hidden" style={gridStyle} data-testid="month-grid">
            {monthWeeks.flat().map((key, i) =>
              key ? (
                <section key={key} aria-label={key} className="p-1.5 min-h-[96px] min-w-0" style={{ background: theme.panel }}>
                  <div className="text-[10px] uppercase font-mono mb-1" style={{ opacity: key === today ? 1 : 0.5, color: key === today ? theme.accent : undefined }}>
                    {i < 7 ? formatWeekdayDate(key) : dayOfMonth(key)}
                  </div>
                  {taskList(key)}
                </section>
              ) : (
                <div key={`out-${i}`} aria-hidden="true" className="min-h-[96px]" style={{ background: withAlpha(theme.panel, 0.5) }} />
              ),
            )}
          </div>
        </div>
      ) : (
        <div className="grid grid-cols-7 rounded-sm overflow-hidden" style={gridStyle}>
          {weekKeys.map((key) => (
            <section key={key} aria-label={key} className="p-2 min-h-[220px] min-w-0" style={{ background: theme.panel }}>
              <div className="text-[10px] uppercase font-mono mb-2" style={{ opacity: 0.5 }}>
                {formatWeekdayDate(key)}
              </div>
              {taskList(key)}
            </section>
          ))}
        </div>
      )}
    </div>
  );
}
