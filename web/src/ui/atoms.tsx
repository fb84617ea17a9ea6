import { useState, type ReactNode } from "react";
import { Check, Eye, EyeOff, X } from "lucide-react";
import { withAlpha } from "./theme";
import { useTheme } from "./ThemeContext";
import { addCustomPronoun, customPronouns, presetPronouns, pronounMaxLength, togglePronoun } from "./pronouns";

export type SetState<T> = (value: T | ((current: T) => T)) => void;

export function Chip({ active, onClick, children }: { active: boolean; onClick?: () => void; children: ReactNode }) {
  const theme = useTheme();
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={active}
      className="rounded-full text-[11px] px-2.5 py-1 border transition-colors duration-150"
      style={
        active
          ? { borderColor: theme.accent, background: theme.accent, color: theme.textOnAccent, opacity: 1 }
          : { borderColor: withAlpha(theme.text, 0.2), background: "transparent", color: theme.text, opacity: 0.65 }
      }
    >
      {children}
    </button>
  );
}

export function FieldLabel({ children }: { children: ReactNode }) {
  const theme = useTheme();
  return (
    <div
      className="text-[10px] uppercase tracking-widest font-mono mb-1.5"
      style={{ color: theme.text, opacity: 0.45 }}
    >
      {children}
    </div>
  );
}

/** A labelled row of chips of which one is chosen. */
export function ChipChoice<T extends string>({
  label,
  options,
  value,
  onChoose,
}: {
  label: string;
  options: readonly T[];
  value: string;
  onChoose: (option: T) => void;
}) {
  return (
    <div>
      <FieldLabel>{label}</FieldLabel>
      <div className="flex flex-wrap gap-1.5">
        {options.map((option) => (
          <Chip key={option} active={value === option} onClick={() => onChoose(option)}>
            {option}
          </Chip>
        ))}
      </div>
    </div>
  );
}

export function PublicToggle({ value, onToggle }: { value: boolean; onToggle: () => void }) {
  const theme = useTheme();
  const Icon = value ? Eye : EyeOff;
  return (
    <button
      type="button"
      onClick={onToggle}
      className="shrink-0 flex items-center gap-1 text-[10px] uppercase font-mono"
      style={{ color: theme.text, opacity: 0.5 }}
    >
      <Icon size={11} />
      {value ? "Public" : "Private"}
    </button>
  );
}

export function PronounsPicker({ pronouns, setPronouns }: { pronouns: string[]; setPronouns: SetState<string[]> }) {
  const theme = useTheme();
  const [adding, setAdding] = useState(false);
  const [draft, setDraft] = useState("");

  const commit = () => {
    const text = draft;
    setPronouns((current) => addCustomPronoun(current, text));
    setDraft("");
    setAdding(false);
  };

  return (
    <div className="flex flex-wrap gap-1.5 items-center">
      <Chip active={pronouns.length === 0} onClick={() => setPronouns([])}>
        Prefer not to say
      </Chip>
      {presetPronouns.map((p) => (
        <Chip key={p} active={pronouns.includes(p)} onClick={() => setPronouns((current) => togglePronoun(current, p))}>
          {p}
        </Chip>
      ))}
      {customPronouns(pronouns).map((p) => (
        <button
          key={p}
          type="button"
          aria-label={`Remove ${p}`}
          onClick={() => setPronouns((current) => current.filter((x) => x !== p))}
          className="rounded-full text-[11px] px-2.5 py-1 flex items-center gap-1"
          style={{ background: theme.accent, color: theme.textOnAccent }}
        >
          {p}
          <X size={10} />
        </button>
      ))}
      {adding ? (
        <span className="flex items-center gap-1">
          <input
            autoFocus
            value={draft}
            maxLength={pronounMaxLength}
            placeholder="e.g. they/she"
            onChange={(e) => setDraft(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                commit();
              }
            }}
            className="w-24 bg-transparent rounded-full text-[11px] px-2.5 py-1 outline-none"
            style={{ border: `1px solid ${theme.accent}`, color: theme.text }}
          />
          <button type="button" aria-label="Add pronouns" onClick={commit} style={{ color: theme.accent }}>
            <Check size={13} />
          </button>
        </span>
      ) : (
        <button
          type="button"
          onClick={() => setAdding(true)}
          className="rounded-full text-[11px] px-2.5 py-1"
          style={{ border: `1px solid ${withAlpha(theme.text, 0.2)}`, color: theme.text, opacity: 0.6 }}
        >
          + Custom
        </button>
      )}
    </div>
  );
}
