import { fonts } from "../ui/looks";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { useMemo, useState } from "react";
import { ChevronLeft, ChevronRight } from "lucide-react";
import {
  computeMonthWeeks,
  computeWeekKeys,
  dayOfMonth,
  formatMonthYear,
  formatWeekdayDate,
  parseDateKey,
  toDateKey,
  type DateKey,
} from "../store/dates";
import { isScheduledOn, type Task } from "../store/tasks";
import { useSharedTodayKey } from "../store/TodayKey";
import { usePlannerState } from "./usePlanner";

const SHOWN_PER_DAY = 3;
const modes = [
  ["weekly", "Weekly"],
  ["monthly", "Monthly"],
] as const;

/** The first tasks of the list that fall on `key`, done or not. */
const shownOn = (tasks: readonly Task[], key: DateKey) =>
  tasks.filter((t) => isScheduledOn(t, key)).slice(0, SHOWN_PER_DAY);

/** The first day of the month `n` months after the month of `key`. */
function monthStart(key: DateKey, n: number): DateKey {
  const day = parseDateKey(key);
  return toDateKey(new Date(day.getFullYear(), day.getMonth() + n, 1));
}

function TaskList({ tasks, day }: { tasks: readonly Task[]; day: DateKey }) {
  return (
    <ul className="space-y-1">
      {shownOn(tasks, day).map((t) => (
        <li key={t.id} className="text-[11px] truncate" style={{ opacity: 0.6 }}>
          • {t.name}
        </li>
      ))}
    </ul>
  );
}

// "Weekly" shows the week the window opened in; "Monthly" a month as a grid of its weeks (the
// current one first, the arrows step through the others), each day with the same first tasks as
// in the week.
export function CalendarScreen() {
  const { calendarMode, setCalendarMode, weekKeys, tasks } = usePlannerState();
  const theme = useTheme();
  const monthly = calendarMode === "monthly";
  return (
    <div className="p-6 md:p-10 max-w-5xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <header>
        <div className="text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          {monthly ? "Your Month, At a Glance" : "Your Week, At a Glance"}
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
                  ? {
                      background: theme.accent,
                      color: theme.textOnAccent,
                      border: `1px solid ${theme.accent}`,
                      fontFamily: fonts.mono,
                    }
                  : {
                      background: "transparent",
                      color: theme.text,
                      border: `1px solid ${withAlpha(theme.text, 0.2)}`,
                      fontFamily: fonts.mono,
                    }
              }
            >
              {label}
            </button>
          );
        })}
      </div>
      {monthly ? (
        <MonthView tasks={tasks} />
      ) : (
        <div className="grid grid-cols-7 rounded-sm overflow-hidden" style={gridStyle(theme)}>
          {weekKeys.map((key) => (
            <section
              key={key}
              aria-label={key}
              className="p-2 min-h-[220px] min-w-0"
              style={{ background: theme.panel }}
            >
              <div className="text-[10px] uppercase font-mono mb-2" style={{ opacity: 0.5 }}>
                {formatWeekdayDate(key)}
              </div>
              <TaskList tasks={tasks} day={key} />
            </section>
          ))}
        </div>
      )}
    </div>
  );
}

const gridStyle = (theme: Theme) => ({
  border: `1px solid ${withAlpha(theme.text, 0.1)}`,
  gap: 1,
  background: withAlpha(theme.text, 0.1),
});

function MonthView({ tasks }: { tasks: readonly Task[] }) {
  const theme = useTheme();
  const today = useSharedTodayKey();
  const [shown, setShown] = useState(() => monthStart(today, 0));
  const monthWeeks = useMemo(() => computeMonthWeeks(shown), [shown]);
  const weekdays = useMemo(
    () => computeWeekKeys(shown).map((k) => parseDateKey(k).toLocaleDateString(undefined, { weekday: "short" })),
    [shown],
  );
  return (
    <div>
      <div className="flex items-center justify-between gap-2 mb-3">
        <button type="button" aria-label="Previous month" onClick={() => setShown((m) => monthStart(m, -1))}>
          <ChevronLeft size={18} />
        </button>
        <h2 className="text-xl" style={{ fontFamily: fonts.heading }}>
          {formatMonthYear(shown)}
        </h2>
        <button type="button" aria-label="Next month" onClick={() => setShown((m) => monthStart(m, 1))}>
          <ChevronRight size={18} />
        </button>
      </div>
      <div className="grid grid-cols-7 mb-1" data-testid="month-weekdays" aria-hidden="true">
        {weekdays.map((d) => (
          <div key={d} className="text-[10px] uppercase font-mono text-center" style={{ opacity: 0.5 }}>
            {d}
          </div>
        ))}
      </div>
      <div className="grid grid-cols-7 rounded-sm overflow-hidden" style={gridStyle(theme)} data-testid="month-grid">
        {monthWeeks.flat().map((key, i) =>
          key ? (
            <section
              key={key}
              aria-label={key}
              className="p-1.5 min-h-[96px] min-w-0"
              style={{ background: theme.panel }}
            >
              <div
                className="text-[10px] uppercase font-mono mb-1"
                style={{ opacity: key === today ? 1 : 0.5, color: key === today ? theme.accent : undefined }}
              >
                {dayOfMonth(key)}
              </div>
              <TaskList tasks={tasks} day={key} />
            </section>
          ) : (
            <div
              key={`out-${i}`}
              aria-hidden="true"
              className="min-h-[96px]"
              style={{ background: withAlpha(theme.panel, 0.5) }}
            />
          ),
        )}
      </div>
    </div>
  );
}
