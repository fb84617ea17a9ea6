// The Travel or Events list: the trips or events by date with their countdowns, and the form that
// creates one.
import { useState, type FormEvent } from "react";
import type { LucideIcon } from "lucide-react";
import type { DateKey } from "../store/dates";
import { FieldLabel } from "../ui/atoms";
import { maxLengths } from "../ui/bounds";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { BackButton } from "./BackButton";
import { dayDistance, listCountdown, modeInfo, shortDateOf, type Container, type ContainerMode } from "./containers";

/** The name and date of the container being created; kept while a detail is open. */
export function useContainerDraft(today: DateKey) {
  const [draftName, setDraftName] = useState("");
  const [draftDate, setDraftDate] = useState(today);
  const clear = () => {
    setDraftName("");
    setDraftDate(today);
  };
  return { draftName, setDraftName, draftDate, setDraftDate, clear };
}

export type ContainerDraft = ReturnType<typeof useContainerDraft>;

export interface ContainerListProps {
  mode: ContainerMode;
  icon: LucideIcon;
  /** In date order. */
  list: Container[];
  today: DateKey;
  draft: ContainerDraft;
  onOpen: (id: string) => void;
  onCreate: (e: FormEvent) => void;
  onBack: () => void;
}

export function ContainerList({ mode, icon: Icon, list, today, draft, onOpen, onCreate, onBack }: ContainerListProps) {
  const theme = useTheme();
  const info = modeInfo[mode];
  const border = `1px solid ${withAlpha(theme.text, 0.1)}`;
  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <BackButton label="All Lists" onClick={onBack} />
      <header>
        <div
          className="flex items-center gap-1.5 text-[10px] uppercase tracking-widest font-mono"
          style={{ color: theme.accentSoft }}
        >
          <Icon size={16} style={{ color: theme.accent }} />
          Specialized List
        </div>
        <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
          {info.kind}
        </h1>
      </header>
      {list.length === 0 ? (
        <p className="text-sm" style={{ opacity: 0.6 }}>
          No {info.kind.toLowerCase()} yet — create your first {info.singular.toLowerCase()} below.
        </p>
      ) : (
        <ul className="space-y-2" aria-label={info.kind}>
          {list.map((c) => (
            <li key={c.id}>
              <button
                type="button"
                onClick={() => onOpen(c.id)}
                className="w-full flex items-center justify-between rounded-sm px-4 py-3 text-left"
                style={{ background: theme.panel, border }}
              >
                <span>
                  <span className="block text-lg" style={{ fontFamily: fonts.heading }}>
                    {c.name}
                  </span>
                  <span className="block text-[10px] uppercase tracking-widest font-mono" style={{ opacity: 0.5 }}>
                    {shortDateOf(c)}
                  </span>
                </span>
                <span className="text-[11px] font-mono" style={{ color: theme.accentSoft }}>
                  {listCountdown(dayDistance(c, today))}
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
      <NewContainerForm mode={mode} draft={draft} onCreate={onCreate} />
    </div>
  );
}

function NewContainerForm({ mode, draft, onCreate }: Pick<ContainerListProps, "mode" | "draft" | "onCreate">) {
  const theme = useTheme();
  const info = modeInfo[mode];
  const field = { border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text };
  return (
    <form
      aria-label={`New ${info.singular}`}
      onSubmit={onCreate}
      className="rounded-sm p-4 space-y-3"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <FieldLabel>New {info.singular}</FieldLabel>
      <input
        value={draft.draftName}
        maxLength={maxLengths.listName}
        onChange={(e) => draft.setDraftName(e.target.value)}
        placeholder={info.placeholder}
        className="w-full rounded-sm px-3 py-2 text-sm bg-transparent outline-none"
        style={field}
      />
      <input
        type="date"
        aria-label="Date"
        value={draft.draftDate}
        onChange={(e) => draft.setDraftDate(e.target.value)}
        className="rounded-sm px-3 py-2 text-sm bg-transparent outline-none"
        style={{ ...field, colorScheme: theme.light ? "light" : "dark" }}
      />
      <div>
        <button
          type="submit"
          className="px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]"
          style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
        >
          Create {info.singular}
        </button>
      </div>
    </form>
  );
}
