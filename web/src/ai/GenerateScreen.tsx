// The AI planning screen: a free description, a request for a starting list, and the suggestions
// to add one by one or all at once. Its state is the app's ai state, so it outlasts a change of screen.
import { LoaderCircle, Plus, Sparkles } from "lucide-react";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { objectKey } from "../ui/objectKey";
import { useTheme } from "../ui/ThemeContext";
import { useAiState } from "./useAi";

export const AI_ERROR_COLOUR = "#E9B89A";

const asText = (v: unknown): string => (typeof v === "string" ? v : "");

export function GenerateScreen() {
  const { aiPrompt, setAiPrompt, aiLoading, aiError, aiSuggestions, generateWithAI, addSuggestion, addAllSuggestions } =
    useAiState();
  const theme = useTheme();
  const disabled = aiLoading || !aiPrompt.trim();
  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <header>
        <div
          className="flex items-center gap-1.5 text-[10px] uppercase tracking-widest font-mono"
          style={{ color: theme.accentSoft }}
        >
          <Sparkles size={12} style={{ color: theme.accent }} />
          Built With Claude
        </div>
        <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
          Describe the structure you need.
        </h1>
        <p className="text-sm mt-2" style={{ opacity: 0.7 }}>
          Tell us about your days — what you're running, what you're chasing, what keeps slipping — and we'll draft a
          starting list built around it.
        </p>
      </header>
      <textarea
        aria-label="Describe your days"
        rows={4}
        value={aiPrompt}
        onChange={(e) => setAiPrompt(e.target.value)}
        placeholder="e.g. I run a small business from home, I'm trying to work out three times a week, and I never make time to slow down…"
        className="w-full resize-none rounded-sm p-3 text-sm outline-none"
        style={{ background: theme.panel, color: theme.text, border: `1px solid ${withAlpha(theme.text, 0.15)}` }}
      />
      <div>
        <button
          type="button"
          disabled={disabled}
          onClick={() => void generateWithAI()}
          className="inline-flex items-center gap-2 px-5 py-2.5 rounded-sm uppercase tracking-widest text-[11px]"
          style={{
            background: theme.accent,
            color: theme.textOnAccent,
            fontFamily: fonts.mono,
            opacity: disabled ? 0.4 : 1,
          }}
        >
          {aiLoading ? <LoaderCircle size={14} className="animate-spin" /> : <Sparkles size={14} />}
          {aiLoading ? "Thinking" : "Generate my list"}
        </button>
        {aiError && (
          <p role="alert" className="text-xs mt-3" style={{ color: AI_ERROR_COLOUR }}>
            {aiError}
          </p>
        )}
      </div>
      {aiSuggestions.length > 0 && (
        <section aria-label="Suggestions" className="space-y-2">
          <div className="flex items-center justify-between">
            <div className="text-[10px] uppercase tracking-widest font-mono" style={{ opacity: 0.6 }}>
              Suggestions
            </div>
            <button
              type="button"
              onClick={addAllSuggestions}
              className="text-[11px] uppercase tracking-widest font-mono"
              style={{ color: theme.accent, fontFamily: fonts.mono }}
            >
              Add all
            </button>
          </div>
          <ul className="space-y-2">
            {aiSuggestions.map((s) => (
              <li
                key={objectKey(s)}
                className="flex items-center gap-3 rounded-sm px-4 py-3"
                style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
              >
                <div className="min-w-0 flex-1">
                  <div className="truncate text-sm">{asText(s.name)}</div>
                  <div className="text-[10px] uppercase tracking-widest font-mono mt-0.5" style={{ opacity: 0.5 }}>
                    {asText(s.category)} • {asText(s.urgency)} • {asText(s.frequency)}
                  </div>
                </div>
                <button
                  type="button"
                  aria-label={`Add ${asText(s.name)}`}
                  onClick={() => addSuggestion(s)}
                  style={{ color: theme.accent }}
                >
                  <Plus size={16} />
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
