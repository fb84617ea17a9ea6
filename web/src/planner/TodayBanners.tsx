// The banners over the day: the all-done celebration, the count of today's open tasks and the
// self-care nudge, each closed for the rest of the visit by its own button.
import { Bell, Moon, Sparkles, X } from "lucide-react";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { panelBorder } from "./todayLooks";
import { usePlannerState } from "./usePlanner";

function CloseButton({ label, onClick, theme }: { label: string; onClick: () => void; theme: Theme }) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      className="shrink-0 opacity-60 hover:opacity-100"
      style={{ color: theme.text }}
    >
      <X size={14} />
    </button>
  );
}

function Celebration({ streak, onClose, theme }: { streak: number; onClose: () => void; theme: Theme }) {
  return (
    <div
      role="status"
      data-banner="celebration"
      className="rounded-sm p-4 flex gap-3 items-start"
      style={{
        background: `linear-gradient(120deg, ${withAlpha(theme.accent, 0.25)}, ${withAlpha(theme.accent, 0.08)})`,
        border: `1px solid ${theme.accent}`,
      }}
    >
      <Sparkles size={16} className="shrink-0 mt-0.5" style={{ color: theme.accent }} />
      <p className="text-sm flex-1">
        Everything's done for today.
        {streak >= 2 ? ` That's ${streak} days running.` : " This is what discipline looks like."}
      </p>
      <CloseButton label="Close celebration" onClick={onClose} theme={theme} />
    </div>
  );
}

function OpenTasksReminder({ open, onDismiss, theme }: { open: number; onDismiss: () => void; theme: Theme }) {
  return (
    <div
      role="status"
      data-banner="open-tasks"
      className="rounded-sm p-4 flex gap-3 items-start"
      style={{ background: theme.panel, border: panelBorder(theme) }}
    >
      <Bell size={16} className="shrink-0 mt-0.5" style={{ color: theme.accent }} />
      <p className="text-sm flex-1">
        You have{" "}
        <span style={{ color: theme.accentSoft }}>
          {open} task{open > 1 ? "s" : ""}
        </span>{" "}
        waiting for you today.
      </p>
      <CloseButton label="Dismiss reminder" onClick={onDismiss} theme={theme} />
    </div>
  );
}

function SelfCareNudge({ text, onDismiss, theme }: { text: string; onDismiss: () => void; theme: Theme }) {
  return (
    <div
      role="status"
      data-banner="nudge"
      className="rounded-sm p-4 flex gap-3 items-start"
      style={{ background: withAlpha(theme.accent, 0.08), border: `1px solid ${withAlpha(theme.accent, 0.3)}` }}
    >
      <Moon size={16} className="shrink-0 mt-0.5" style={{ color: theme.accent }} />
      <p className="text-sm italic flex-1">{text}</p>
      <CloseButton label="Dismiss nudge" onClick={onDismiss} theme={theme} />
    </div>
  );
}

export function TodayBanners() {
  const theme = useTheme();
  const p = usePlannerState();
  const { openTodayCount, selfCareOpenToday, currentStreak } = p.figures;
  return (
    <>
      {p.showCelebration && (
        <Celebration streak={currentStreak} onClose={() => p.setShowCelebration(false)} theme={theme} />
      )}
      {!p.bannerDismissed && openTodayCount > 0 && (
        <OpenTasksReminder open={openTodayCount} onDismiss={() => p.setBannerDismissed(true)} theme={theme} />
      )}
      {!p.nudgeDismissed && selfCareOpenToday && (
        <SelfCareNudge text={p.nudgeText} onDismiss={() => p.setNudgeDismissed(true)} theme={theme} />
      )}
    </>
  );
}
