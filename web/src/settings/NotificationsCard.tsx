import type { Dispatch, SetStateAction } from "react";
import type { NotificationPrefs } from "../store/profile";
import { Chip, FieldLabel } from "../ui/atoms";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import {
  dailyQuoteFrequencies,
  dailyQuoteHour,
  defaultDailyQuoteFrequency,
  hourLabel,
  prefIsOn,
  withPrefToggled,
  type NotificationSwitchKey,
} from "./notificationPrefs";
import { Card, Note } from "./SettingsCard";
import { SwitchRow } from "./SwitchRow";
import { useSettingsState } from "./useSettings";

type SetPrefs = Dispatch<SetStateAction<NotificationPrefs>>;

const hours = Array.from({ length: 24 }, (_, hour) => hour);

const laterRows: { key: NotificationSwitchKey; title: string; line: string }[] = [
  { key: "weekly_recap", title: "Weekly recap", line: "A nudge to look back, Sunday evenings." },
  { key: "group_events", title: "Group calendar events", line: "When someone in your group adds a shared event." },
  { key: "messages", title: "Chat messages", line: "When someone messages you in a group, list, or friend chat." },
];

/** The daily quote's time and frequency, shown while the quote is on. */
function DailyQuoteOptions({ prefs, setPrefs, theme }: { prefs: NotificationPrefs; setPrefs: SetPrefs; theme: Theme }) {
  const frequency = prefs.daily_quote_frequency ?? defaultDailyQuoteFrequency;
  return (
    <div className="mt-3 space-y-3">
      <div>
        <FieldLabel>Time</FieldLabel>
        <select
          aria-label="Time"
          value={dailyQuoteHour(prefs)}
          onChange={(event) => {
            const hour = Number(event.target.value);
            setPrefs((current) => ({ ...current, daily_quote_hour: hour }));
          }}
          className="rounded-sm px-2 py-1 text-[12px] outline-none"
          style={{ background: theme.bg, color: theme.text, border: `1px solid ${withAlpha(theme.text, 0.25)}` }}
        >
          {hours.map((hour) => (
            <option key={hour} value={hour} style={{ color: "#000" }}>
              {hourLabel(hour)}
            </option>
          ))}
        </select>
      </div>
      <div>
        <FieldLabel>Frequency</FieldLabel>
        <div className="flex flex-wrap gap-1.5">
          {dailyQuoteFrequencies.map(({ value, label }) => (
            <Chip
              key={value}
              active={frequency === value}
              onClick={() => setPrefs((current) => ({ ...current, daily_quote_frequency: value }))}
            >
              {label}
            </Chip>
          ))}
        </div>
      </div>
    </div>
  );
}

/** Which notifications reach the user, and when the daily quote comes. */
export function NotificationsCard() {
  const theme = useTheme();
  const { notificationPrefs, setNotificationPrefs } = useSettingsState();
  const togglePref = (key: NotificationSwitchKey) => setNotificationPrefs((prefs) => withPrefToggled(prefs, key));
  const dailyQuoteOn = prefIsOn(notificationPrefs, "daily_quote");

  return (
    <Card title="Notifications" theme={theme}>
      <Note theme={theme}>
        Choose what's worth interrupting you for — everything you keep on still shows up in the bell either way;
        anything you turn off here skips both the push and the bell.
      </Note>
      <div className="space-y-4">
        <div>
          <SwitchRow
            title="Daily quote"
            line="A short motivational line, sent when and how often you choose below."
            on={dailyQuoteOn}
            onToggle={() => togglePref("daily_quote")}
            theme={theme}
          />
          {dailyQuoteOn ? (
            <DailyQuoteOptions prefs={notificationPrefs} setPrefs={setNotificationPrefs} theme={theme} />
          ) : null}
        </div>
        {laterRows.map(({ key, title, line }) => (
          <SwitchRow
            key={key}
            title={title}
            line={line}
            on={prefIsOn(notificationPrefs, key)}
            onToggle={() => togglePref(key)}
            theme={theme}
          />
        ))}
      </div>
    </Card>
  );
}
