import { useEffect, useState } from "react";
import { useTheme } from "./ThemeContext";

const MONO = "DM Mono, monospace";
const TIME: Intl.DateTimeFormatOptions = { hour: "numeric", minute: "2-digit" };
const DATE: Intl.DateTimeFormatOptions = { weekday: "short", month: "short", day: "numeric" };

/** Time and date texts in a zone; an unknown zone falls back to the runtime's own. */
export function formatClock(instant: Date, timezone: string): { time: string; date: string } {
  try {
    return {
      time: instant.toLocaleTimeString("en-US", { ...TIME, timeZone: timezone }),
      date: instant.toLocaleDateString("en-US", { ...DATE, timeZone: timezone }),
    };
  } catch {
    return {
      time: instant.toLocaleTimeString("en-US", TIME),
      date: instant.toLocaleDateString("en-US", DATE),
    };
  }
}

export function Clock({ timezone, compact = false }: { timezone: string; compact?: boolean }) {
  const theme = useTheme();
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 15000);
    return () => clearInterval(timer);
  }, []);
  const { time, date } = formatClock(now, timezone);
  if (compact) {
    return (
      <div className="text-[10px]" style={{ color: theme.text, opacity: 0.5, fontFamily: MONO }}>
        {time}
      </div>
    );
  }
  return (
    <div>
      <div className="text-xs" style={{ color: theme.text, fontFamily: MONO }}>
        {time}
      </div>
      <div className="text-[10px] uppercase" style={{ color: theme.text, opacity: 0.4, fontFamily: MONO }}>
        {date.toUpperCase()}
      </div>
    </div>
  );
}
