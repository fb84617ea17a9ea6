import { Download } from "lucide-react";
import { useAccount } from "../session/AccountContext";
import { TwoFactorCard } from "../session/TwoFactorCard";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { BlockedCard } from "./BlockedCard";
import { NotificationsCard } from "./NotificationsCard";
import { Card, eyebrowClass, Note } from "./SettingsCard";
import { SwitchRow } from "./SwitchRow";
import { useExportNotice } from "./useExportNotice";
import { useSettingsState } from "./useSettings";

function ListCleanupCard() {
  const theme = useTheme();
  const { autoClearCompleted, setAutoClearCompleted } = useSettingsState();
  return (
    <Card title="List Cleanup" theme={theme}>
      <SwitchRow
        title="Auto-clear completed items"
        line="Once a one-time task's done and the day's passed, it clears itself instead of sitting there. Today's checkmarks stay put — only stale ones from past days go. Recurring tasks are never affected."
        on={autoClearCompleted}
        onToggle={() => setAutoClearCompleted(!autoClearCompleted)}
        theme={theme}
      />
    </Card>
  );
}

function YourDataCard() {
  const theme = useTheme();
  const { exportMyData } = useAccount();
  const [notice, exportStarted] = useExportNotice();
  return (
    <Card title="Your Data" theme={theme}>
      <Note theme={theme}>
        Download everything you've stored here — tasks, trips, events, books, transactions, and your saved themes — as
        one file, any time.
      </Note>
      <button
        type="button"
        onClick={() => exportStarted(exportMyData())}
        className="inline-flex items-center gap-1.5 rounded-sm px-4 py-2 text-[11px] uppercase tracking-widest"
        style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, fontFamily: fonts.mono }}
      >
        <Download size={13} />
        {" Export my data"}
      </button>
      <p
        role="status"
        className={notice ? "mt-3 text-[13px] break-all" : ""}
        style={{ color: withAlpha(theme.text, 0.7) }}
      >
        {notice}
      </p>
    </Card>
  );
}

export function SettingsScreen() {
  const theme = useTheme();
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
      <NotificationsCard />
      <TwoFactorCard />
      <ListCleanupCard />
      <YourDataCard />
      <BlockedCard />
      <Card title="Language" theme={theme}>
        <p className="text-[12px]" style={{ color: withAlpha(theme.text, 0.5) }}>
          English only for now — we're working on adding more languages soon.
        </p>
      </Card>
    </div>
  );
}
