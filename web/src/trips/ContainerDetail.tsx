// One trip or event: its name, date and countdown, the share control, an event's checklist and
// the linked tasks.
import { Share2, type LucideIcon } from "lucide-react";
import { ListShareDialog } from "../sharing/ListShareDialog";
import { fonts } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { BackButton } from "./BackButton";
import { dayDistance, detailCountdown, modeInfo, shortDateOf, type ContainerMode } from "./containers";
import { EventChecklist } from "./EventChecklist";
import { LinkedTasks, type LinkedTasksProps } from "./LinkedTasks";
import type { Checklist } from "./useChecklist";

export interface ContainerDetailProps extends LinkedTasksProps {
  mode: ContainerMode;
  icon: LucideIcon;
  ownerName: string;
  shareOpen: boolean;
  setShareOpen: (open: boolean) => void;
  checklist: Checklist;
  onBack: () => void;
}

export function ContainerDetail({
  mode,
  icon: Icon,
  ownerName,
  shareOpen,
  setShareOpen,
  checklist,
  onBack,
  ...linked
}: ContainerDetailProps) {
  const theme = useTheme();
  const info = modeInfo[mode];
  const open = linked.container;
  const shortDate = shortDateOf(open);
  const countdown = detailCountdown(dayDistance(open, linked.today));
  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <div className="flex items-center justify-between">
        <BackButton label={`All ${info.kind}`} onClick={onBack} />
        <button
          type="button"
          onClick={() => setShareOpen(true)}
          className="flex items-center gap-1 text-[11px] uppercase tracking-widest"
          style={{ fontFamily: fonts.mono, color: theme.accent }}
        >
          <Share2 size={14} /> Share
        </button>
      </div>
      <header>
        <div
          className="flex items-center gap-1.5 text-[10px] uppercase tracking-widest font-mono"
          style={{ color: theme.accentSoft }}
        >
          <Icon size={16} style={{ color: theme.accent }} />
          {info.singular}
        </div>
        <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
          {open.name}
        </h1>
        {(shortDate || countdown) && (
          <p data-testid="container-when" className="text-sm mt-1" style={{ opacity: 0.7 }}>
            {shortDate} · {countdown}
          </p>
        )}
      </header>
      {shareOpen && (
        <ListShareDialog
          listType={mode}
          listKey={open.id}
          listName={open.name}
          ownerName={ownerName}
          onClose={() => setShareOpen(false)}
        />
      )}
      {mode === "event" && <EventChecklist event={open} checklist={checklist} />}
      <LinkedTasks {...linked} />
    </div>
  );
}
