import { Check } from "lucide-react";
import { Chip, FieldLabel } from "../ui/atoms";
import { fonts } from "../ui/looks";
import { lighten, withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import type { ThemeDraft } from "./useThemes";

const softBlack = "#1B1716";
const ivory = "#F8F2EA";

function ColourField({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  const theme = useTheme();
  return (
    <div className="flex items-center gap-3">
      <input
        type="color"
        aria-label={label}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        className="w-12 h-10 rounded-sm cursor-pointer bg-transparent"
        style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}` }}
      />
      <span className="text-xs uppercase" style={{ fontFamily: fonts.mono, color: theme.text }}>
        {value}
      </span>
    </div>
  );
}

interface DraftFieldProps {
  draft: ThemeDraft;
  change: (fields: Partial<ThemeDraft>) => void;
}

/** The background colour, its two quick picks, and the optional second colour of a gradient. */
export function BackgroundColourField({ draft, change }: DraftFieldProps) {
  const theme = useTheme();
  return (
    <div>
      <FieldLabel>Background Color</FieldLabel>
      <ColourField label="Background Color" value={draft.bgColor} onChange={(v) => change({ bgColor: v })} />
      <div className="flex flex-wrap gap-1.5 mt-2">
        <Chip active={draft.bgColor === softBlack} onClick={() => change({ bgColor: softBlack })}>
          Soft Black
        </Chip>
        <Chip active={draft.bgColor === ivory} onClick={() => change({ bgColor: ivory })}>
          Ivory
        </Chip>
      </div>
      <button
        type="button"
        role="checkbox"
        aria-checked={!!draft.bgColor2}
        onClick={() => change({ bgColor2: draft.bgColor2 ? "" : lighten(draft.bgColor, 0.35) })}
        className="flex items-center gap-2 mt-3 text-sm"
        style={{ color: theme.text }}
      >
        <span
          className="w-4 h-4 rounded-sm flex items-center justify-center"
          style={
            draft.bgColor2
              ? { background: theme.accent, color: theme.textOnAccent }
              : { border: `1px solid ${withAlpha(theme.text, 0.3)}` }
          }
        >
          {draft.bgColor2 && <Check size={12} />}
        </span>
        Make it a gradient
      </button>
      {draft.bgColor2 && (
        <div className="mt-2">
          <ColourField
            label="Second Background Color"
            value={draft.bgColor2}
            onChange={(v) => change({ bgColor2: v })}
          />
        </div>
      )}
    </div>
  );
}

export function AccentColourField({ draft, change }: DraftFieldProps) {
  return (
    <div>
      <FieldLabel>Accent Color</FieldLabel>
      <ColourField label="Accent Color" value={draft.accent} onChange={(v) => change({ accent: v })} />
    </div>
  );
}
