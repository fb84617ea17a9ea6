import { X } from "lucide-react";
import { FieldLabel } from "../ui/atoms";
import { maxLengths } from "../ui/bounds";
import { errorColour, outlinedButton, primaryButton, textInput } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { AccentColourField, BackgroundColourField } from "./ThemeColourFields";
import { ThemePhotoField } from "./ThemePhotoField";
import type { ThemeEditorState } from "./useThemeEditor";

export const themesCaption = "text-[10px] uppercase tracking-widest font-mono";

/** The open editor of a new or an existing custom theme. */
export function ThemeEditor({ editor }: { editor: ThemeEditorState }) {
  const theme = useTheme();
  const { themeDraft: draft, change } = editor;
  return (
    <section
      aria-label="Theme editor"
      className="mt-6 p-5 rounded-sm flex flex-col gap-5"
      style={{ border: `1px solid ${withAlpha(theme.accent, 0.3)}`, background: theme.panel }}
    >
      <div className="flex items-center justify-between">
        <div className={themesCaption} style={{ color: theme.accentSoft }}>
          {draft.id ? "Edit Theme" : "New Theme"}
        </div>
        <button type="button" aria-label="Close editor" onClick={editor.close} style={{ color: theme.text }}>
          <X size={16} />
        </button>
      </div>

      <label className="block">
        <FieldLabel>Name</FieldLabel>
        <input
          value={draft.name}
          maxLength={maxLengths.themeName}
          placeholder="e.g. Pink & Blue"
          onChange={(e) => change({ name: e.target.value })}
          className="w-full px-3 py-2 text-sm rounded-sm outline-none"
          style={textInput(theme)}
        />
      </label>

      <BackgroundColourField draft={draft} change={change} />
      <AccentColourField draft={draft} change={change} />
      <ThemePhotoField
        photo={draft.backgroundImage}
        uploading={editor.uploading}
        onPick={editor.setCropFile}
        onRemove={() => change({ backgroundImage: "" })}
      />

      {editor.problem && (
        <p role="alert" className="text-xs" style={{ color: errorColour }}>
          {editor.problem}
        </p>
      )}

      <div className="flex gap-2">
        <button
          type="button"
          disabled={editor.saving}
          onClick={editor.save}
          className="px-4 py-2 uppercase tracking-widest text-[11px] rounded-sm disabled:opacity-50"
          style={primaryButton(theme)}
        >
          {editor.saving ? "Saving…" : "Save Theme"}
        </button>
        {draft.id && (
          <button
            type="button"
            onClick={editor.remove}
            className="px-4 py-2 uppercase tracking-widest text-[11px] rounded-sm"
            style={outlinedButton(theme)}
          >
            Delete
          </button>
        )}
      </div>
    </section>
  );
}
