import type { CalendarScreenProps } from "../shell/screens";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { formatWeekdayDate } from "./dates";
import { isScheduledOn } from "./tasks";

const SHOWN_PER_DAY = 3;
const modes = [
  ["weekly", "Weekly"],
  ["monthly", "Monthly"],
] as const;

// No month view is defined: both modes show the week the window opened in.
export function CalendarScreen({ calendarMode, setCalendarMode, weekKeys, tasks }: CalendarScreenProps) {
  const theme = useTheme();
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
      <div
        className="grid grid-cols-7 rounded-sm overflow-hidden"
        style={{ border: `1px solid ${withAlpha(theme.text, 0.1)}`, gap: 1, background: withAlpha(theme.text, 0.1) }}
      >
        {weekKeys.map((key) => {
          const shown = tasks.filter((t) => isScheduledOn(t, key)).slice(0, SHOWN_PER_DAY);
          return (
            <section key={key} aria-label={key} className="p-2 min-h-[220px] min-w-0" style={{ background: theme.panel }}>
              <div className="text-[10px] uppercase font-mono mb-2" style={{ opacity: 0.5 }}>
                {formatWeekdayDate(key)}
              </div>
              <ul className="space-y-1">
                {shown.map((t) => (
                  <li key={t.id} className="text-[11px] truncate" style={{ opacity: 0.6 }}>
                    • {t.name}
                  </li>
                ))}
              </ul>
            </section>
          );
        })}
      </div>
    </div>
  );
}
