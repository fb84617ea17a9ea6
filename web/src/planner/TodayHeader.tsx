// The top of the Today screen: the greeting with the user's name, the notifications bell and the
// quote of the day.
import { Bell, BellRing, Quote } from "lucide-react";
import { useNotificationsState } from "../notifications/useNotifications";
import { timeOfDayGreeting, type DateKey } from "../store/dates";
import { useProfileName } from "../store/profile";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { quoteOfTheDay } from "./stats";
import { caption } from "./todayLooks";

/** Turns push on or off; absent where the browser has no notifications. */
export function NotificationBell() {
  const theme = useTheme();
  const { notifPermission, pushSubscribed, toggleNotifications } = useNotificationsState();
  if (notifPermission === "unsupported") return null;
  const label = pushSubscribed ? "Turn off notifications" : "Enable notifications";
  return (
    <button
      type="button"
      onClick={() => toggleNotifications()}
      title={label}
      aria-label={label}
      className="w-10 h-10 rounded-full flex items-center justify-center shrink-0"
      style={{
        border: `1px solid ${pushSubscribed ? withAlpha(theme.accent, 0.4) : withAlpha(theme.text, 0.2)}`,
        color: pushSubscribed ? theme.accent : theme.text,
      }}
    >
      {pushSubscribed ? <BellRing size={16} /> : <Bell size={16} />}
    </button>
  );
}

export function TodayHeader() {
  const theme = useTheme();
  const name = useProfileName();
  return (
    <header className="flex items-start justify-between gap-4">
      <div>
        <div className={caption} style={{ color: theme.accentSoft }}>
          {timeOfDayGreeting()}
        </div>
        <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
          {name}'s Vantry
        </h1>
      </div>
      <NotificationBell />
    </header>
  );
}

export function QuoteOfTheDay({ today }: { today: DateKey }) {
  const theme = useTheme();
  return (
    <section
      aria-label="Quote of the day"
      className="rounded-sm p-4 flex gap-3 items-start"
      style={{ border: `1px solid ${withAlpha(theme.accent, 0.25)}`, background: withAlpha(theme.accent, 0.06) }}
    >
      <Quote size={16} className="shrink-0 mt-0.5" style={{ color: theme.accent }} />
      <p className="italic text-sm">{quoteOfTheDay(today)}</p>
    </section>
  );
}
