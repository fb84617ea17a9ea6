// An event's "Generate a Checklist": the prompt, the request, and the suggestions to add one by one.
import { LoaderCircle, Plus, Sparkles } from "lucide-react";
import { fonts } from "../ui/looks";
import { objectKey } from "../ui/objectKey";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import type { Container } from "./containers";
import type { Checklist } from "./useChecklist";

const AI_ERROR_COLOUR = "#E9B89A";

export function EventChecklist({ event, checklist }: { event: Container; checklist: Checklist }) {
  const theme = useTheme();
  const { checklistPrompt, setChecklistPrompt, busy, checklistMessage, checklistSuggestions } = checklist;
  const blocked = busy || !checklistPrompt.trim();
  return (
    <section
      aria-label="Generate a Checklist"
      className="rounded-sm p-4 space-y-3"
      style={{ border: `1px solid ${withAlpha(theme.accent, 0.3)}`, background: withAlpha(theme.accent, 0.06) }}
    >
      <div className="flex items-center gap-1.5 text-sm">
        <Sparkles size={14} style={{ color: theme.accent }} />
        Generate a Checklist
      </div>
      <textarea
        aria-label="Describe the event"
        rows={2}
        value={checklistPrompt}
        onChange={(e) => setChecklistPrompt(e.target.value)}
        placeholder="e.g. a backyard 40th birthday party for 30 people, casual, evening"
        className="w-full resize-none rounded-sm p-2 text-sm bg-transparent outline-none"
        style={{ border: `1px solid ${withAlpha(theme.text, 0.2)}`, color: theme.text }}
      />
      <button
        type="button"
        disabled={blocked}
        onClick={() => void checklist.generateChecklist(event)}
        className="inline-flex items-center gap-2 px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]"
        style={{
          background: theme.accent,
          color: theme.textOnAccent,
          fontFamily: fonts.mono,
          opacity: blocked ? 0.4 : 1,
        }}
      >
        {busy ? <LoaderCircle size={14} className="animate-spin" /> : <Sparkles size={14} />}
        {busy ? "Thinking" : "Generate"}
      </button>
      {checklistMessage && (
        <p role="alert" className="text-xs" style={{ color: AI_ERROR_COLOUR }}>
          {checklistMessage}
        </p>
      )}
      {checklistSuggestions.length > 0 && (
        <ul aria-label="Checklist suggestions" className="space-y-1">
          {checklistSuggestions.map((s) => (
            <li key={objectKey(s)} className="flex items-center justify-between gap-2 text-sm">
              <span className="truncate">{typeof s.name === "string" ? s.name : ""}</span>
              <button
                type="button"
                aria-label={`Add ${s.name}`}
                onClick={() => checklist.addChecklistItem(event, s)}
                style={{ color: theme.accent }}
              >
                <Plus size={16} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
