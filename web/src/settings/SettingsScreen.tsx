import { useEffect, useState, type ReactNode } from "react";
import { Download } from "lucide-react";
import { useAuth } from "../session/AuthContext";
import { backendClient } from "../backend/backendClient";
import { TwoFactorCard } from "../session/TwoFactorCard";
import type { SettingsScreenProps } from "../shell/screens";
import { Chip, FieldLabel } from "../ui/atoms";
import { errorColour, fonts } from "../ui/looks";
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

export interface BlockedUser {
  user_id: string;
  name: string;
}

const hours = Array.from({ length: 24 }, (_, hour) => hour);

const eyebrowClass = "text-[10px] uppercase tracking-widest font-mono";

function Card({ title, theme, children }: { title: string; theme: Theme; children: ReactNode }) {
  return (
    <section
      aria-label={title}
      className="rounded-sm p-5"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <div className={`${eyebrowClass} mb-3`} style={{ color: theme.accentSoft }}>
        {title}
      </div>
      {children}
    </section>
  );
}

function Note({ theme, children }: { theme: Theme; children: ReactNode }) {
  return (
    <p className="text-[12px] mb-4" style={{ color: withAlpha(theme.text, 0.5) }}>
      {children}
    </p>
  );
}

function Switch({ on, onToggle, label, theme }: { on: boolean; onToggle: () => void; label: string; theme: Theme }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      onClick={onToggle}
      className="relative shrink-0 rounded-full transition-colors duration-200"
      style={{ width: 40, height: 24, background: on ? theme.accent : withAlpha(theme.text, 0.2) }}
    >
      <span
        className="absolute rounded-full transition-all duration-200"
        style={{ width: 16, height: 16, top: 4, left: on ? 22 : 4, background: theme.panel }}
      />
    </button>
  );
}

function SwitchRow(props: { title: string; line: string; on: boolean; onToggle: () => void; theme: Theme }) {
  const { title, line, on, onToggle, theme } = props;
  return (
    <div className="flex items-center justify-between gap-4">
      <div className="min-w-0">
        <div className="text-[14px]" style={{ color: theme.text }}>
          {title}
        </div>
        <div className="text-[12px] mt-0.5" style={{ color: withAlpha(theme.text, 0.45) }}>
          {line}
        </div>
      </div>
      <Switch on={on} onToggle={onToggle} label={title} theme={theme} />
    </div>
  );
}

const laterRows: { key: NotificationSwitchKey; title: string; line: string }[] = [
  { key: "weekly_recap", title: "Weekly recap", line: "A nudge to look back, Sunday evenings." },
  { key: "group_events", title: "Group calendar events", line: "When someone in your group adds a shared event." },
  { key: "messages", title: "Chat messages", line: "When someone messages you in a group, list, or friend chat." },
];

export function SettingsScreen({
  notificationPrefs,
  setNotificationPrefs,
  autoClearCompleted,
  setAutoClearCompleted,
  exportMyData,
}: SettingsScreenProps) {
  const theme = useTheme();
  const userId = useAuth()?.user?.id ?? null;
  const [blockedUsers, setBlockedUsers] = useState<BlockedUser[]>([]);
  const [blockedLoaded, setBlockedLoaded] = useState(false);
  // A failed read is shown as such, with a retry, never as an empty list.
  const [blockedFailed, setBlockedFailed] = useState(false);
  const [blockedAttempt, setBlockedAttempt] = useState(0);

  useEffect(() => {
    if (!userId) return;
    let current = true;
    const settle = (rows: BlockedUser[] | null, error?: unknown) => {
      if (!current) return;
      if (rows === null) console.error("load blocked users failed:", error);
      setBlockedUsers(rows ?? []);
      setBlockedFailed(rows === null);
      setBlockedLoaded(true);
    };
    Promise.resolve(backendClient.rpc("blocked_user_names")).then(
      ({ data, error }) => {
        if (error || !Array.isArray(data)) settle(null, error ?? new Error("no rows in the answer"));
        else settle(data as BlockedUser[]);
      },
      (error) => settle(null, error),
    );
    return () => {
      current = false;
    };
  }, [userId, blockedAttempt]);

  const retryBlocked = () => {
    setBlockedLoaded(false);
    setBlockedFailed(false);
    setBlockedAttempt((n) => n + 1);
  };

  const togglePref = (key: NotificationSwitchKey) => setNotificationPrefs((prefs) => withPrefToggled(prefs, key));

  const unblockUser = (blockedId: string) => {
    const index = blockedUsers.findIndex((row) => row.user_id === blockedId);
    const removed = blockedUsers[index];
    if (!removed) return;
    setBlockedUsers((rows) => rows.filter((row) => row.user_id !== blockedId));
    const restore = (error: unknown) => {
      console.error("unblock user failed:", error);
      setBlockedUsers((rows) =>
        rows.some((row) => row.user_id === blockedId) ? rows : [...rows.slice(0, index), removed, ...rows.slice(index)],
      );
    };
    if (!userId) {
      restore(new Error("not signed in"));
      return;
    }
    // The deleted rows are read back: none means the block is still there.
    backendClient
      .from("blocked_users")
      .delete()
      .eq("blocker_id", userId)
      .eq("blocked_id", blockedId)
      .select()
      .then(
        ({ data, error }) => {
          if (error || !Array.isArray(data) || data.length === 0) restore(error ?? new Error("no row was deleted"));
        },
        restore,
      );
  };

  const dailyQuoteOn = prefIsOn(notificationPrefs, "daily_quote");
  const frequency = notificationPrefs.daily_quote_frequency ?? defaultDailyQuoteFrequency;

  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <header>
        <div className={eyebrowClass} style={{ color: theme.accentSoft }}>
          Make It Work For You
        </div>
        <h1 className="text-[30px] mt-1" style={{ fontFamily: fonts.heading, color: theme.text }}>
          Settings
        </h1>
      </header>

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
              <div className="mt-3 space-y-3">
                <div>
                  <FieldLabel>Time</FieldLabel>
                  <select
                    aria-label="Time"
                    value={dailyQuoteHour(notificationPrefs)}
                    onChange={(event) => {
                      const hour = Number(event.target.value);
                      setNotificationPrefs((prefs) => ({ ...prefs, daily_quote_hour: hour }));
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
                        onClick={() => setNotificationPrefs((prefs) => ({ ...prefs, daily_quote_frequency: value }))}
                      >
                        {label}
                      </Chip>
                    ))}
                  </div>
                </div>
              </div>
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

      <TwoFactorCard />

      <Card title="List Cleanup" theme={theme}>
        <SwitchRow
          title="Auto-clear completed items"
          line="Once a one-time task's done and the day's passed, it clears itself instead of sitting there. Today's checkmarks stay put — only stale ones from past days go. Recurring tasks are never affected."
          on={autoClearCompleted}
          onToggle={() => setAutoClearCompleted(!autoClearCompleted)}
          theme={theme}
        />
      </Card>

      <Card title="Your Data" theme={theme}>
        <Note theme={theme}>
          Download everything you've stored here — tasks, trips, events, books, transactions, and your saved themes —
          as one file, any time.
        </Note>
        <button
          type="button"
          onClick={() => exportMyData()}
          className="inline-flex items-center gap-1.5 rounded-sm px-4 py-2 text-[11px] uppercase tracking-widest"
          style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, fontFamily: fonts.mono }}
        >
          <Download size={13} />
          {" Export my data"}
        </button>
      </Card>

      <Card title="Blocked" theme={theme}>
        <Note theme={theme}>
          People you've blocked are removed from every group and shared list you're both in and can't reach you again,
          until you unblock them here.
        </Note>
        {!blockedLoaded ? (
          <p className="text-[12px]" style={{ color: withAlpha(theme.text, 0.4) }}>
            Loading…
          </p>
        ) : blockedFailed ? (
          <div className="flex items-center justify-between gap-4">
            <p className="text-[12px]" style={{ color: errorColour }}>
              Couldn't load — try again.
            </p>
            <button
              type="button"
              onClick={retryBlocked}
              className="shrink-0 text-[11px] uppercase tracking-widest font-mono"
              style={{ color: theme.accentSoft }}
            >
              Retry
            </button>
          </div>
        ) : blockedUsers.length === 0 ? (
          <p className="text-[12px]" style={{ color: withAlpha(theme.text, 0.4) }}>
            No one's blocked.
          </p>
        ) : (
          <ul className="space-y-2">
            {blockedUsers.map((row) => (
              <li key={row.user_id} className="flex items-center justify-between gap-4">
                <span className="text-[14px] min-w-0 truncate">{row.name}</span>
                <button
                  type="button"
                  onClick={() => unblockUser(row.user_id)}
                  className="shrink-0 text-[11px] uppercase tracking-widest font-mono"
                  style={{ color: theme.accentSoft }}
                >
                  Unblock
                </button>
              </li>
            ))}
          </ul>
        )}
      </Card>

      <Card title="Language" theme={theme}>
        <p className="text-[12px]" style={{ color: withAlpha(theme.text, 0.5) }}>
          English only for now — we're working on adding more languages soon.
        </p>
      </Card>
    </div>
  );
}
