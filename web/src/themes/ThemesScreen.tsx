import { useRef, useState, type ReactNode } from "react";
import { Check, Pencil, Plus, X } from "lucide-react";
import { draftOfTheme, newThemeDraft, type ThemeDraft } from "./useThemes";
import { uploadFailedText, uploadPicture, type PictureStorage } from "../profile/pictures";
import { useAuth } from "../session/AuthContext";
import { backendClient } from "../backend/backendClient";
import type { ThemesScreenProps } from "../shell/screens";
import { Chip, FieldLabel } from "../ui/atoms";
import { profileBackgroundPresets } from "../ui/constants";
import { errorColour, fonts, outlinedButton, primaryButton, screenCaption, screenHeading, textInput } from "../ui/looks";
import { PhotoCropper } from "../ui/PhotoCropper";
import { buildCustomTheme, lighten, themePresets, withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";

const softBlack = "#1B1716";
const ivory = "#F8F2EA";

const tileSize = (id: string) => profileBackgroundPresets.find((p) => p.id === id)?.size ?? "cover";

function Tile({
  label,
  current,
  swatch,
  size,
  onPick,
  corner,
  children,
}: {
  label: string;
  current: boolean;
  swatch: string;
  size: string;
  onPick: () => void;
  corner?: ReactNode;
  children?: ReactNode;
}) {
  const theme = useTheme();
  return (
    <div
      data-tile={label}
      data-current={current || undefined}
      className="relative rounded-sm overflow-hidden"
      style={{ border: current ? `2px solid ${theme.accent}` : `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <button
        type="button"
        aria-label={label}
        aria-pressed={current}
        onClick={onPick}
        className="block w-full h-20"
        style={{ background: swatch, backgroundSize: size }}
      >
        {children}
      </button>
      {current && (
        <span
          className="absolute top-1.5 left-1.5 w-6 h-6 rounded-full flex items-center justify-center pointer-events-none"
          style={{ background: theme.accent, color: theme.textOnAccent }}
        >
          <Check size={14} />
        </span>
      )}
      {corner}
      <div className="px-2.5 py-2 text-xs truncate" style={{ background: theme.panel, color: theme.text }}>
        {label}
      </div>
    </div>
  );
}

function ColourField({ label, value, onChange, theme }: { label: string; value: string; onChange: (v: string) => void; theme: Theme }) {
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

export function ThemesScreen({ themeId, selectTheme, customThemes, saveCustomTheme, deleteCustomTheme, setThemeId }: ThemesScreenProps) {
  const theme = useTheme();
  const auth = useAuth();
  const [editorOpen, setEditorOpen] = useState(false);
  const [themeDraft, setThemeDraft] = useState<ThemeDraft>(newThemeDraft);
  const [saving, setSaving] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [cropFile, setCropFile] = useState<File | null>(null);
  // What failed last in the editor, shown until the next attempt; a failure is never shown as done.
  const [problem, setProblem] = useState("");
  const fileInput = useRef<HTMLInputElement>(null);

  const open = (draft: ThemeDraft) => {
    setThemeDraft(draft);
    setProblem("");
    setEditorOpen(true);
  };
  const change = (fields: Partial<ThemeDraft>) => setThemeDraft((d) => ({ ...d, ...fields }));

  const save = async () => {
    setSaving(true);
    setProblem("");
    const id = await saveCustomTheme(themeDraft);
    setSaving(false);
    if (id) {
      setThemeId(`custom:${id}`);
      setEditorOpen(false);
    } else {
      setProblem("The theme could not be saved. Please try again.");
    }
  };

  const remove = async () => {
    if (!themeDraft.id) return;
    setProblem("");
    const deleted = await deleteCustomTheme(themeDraft.id);
    if (deleted) setEditorOpen(false);
    else setProblem("The theme could not be deleted. Please try again.");
  };

  const uploadCropped = async (image: Blob | null) => {
    const userId = auth?.user?.id;
    if (!userId) {
      setCropFile(null);
      return;
    }
    setUploading(true);
    setProblem("");
    try {
      const done = await uploadPicture(backendClient.storage as unknown as PictureStorage, userId, "theme", image);
      if (done.ok) change({ backgroundImage: done.url });
      else setProblem(uploadFailedText);
    } finally {
      setUploading(false);
      setCropFile(null);
    }
  };

  const label = "text-[10px] uppercase tracking-widest font-mono";
  return (
    <div className="max-w-[48rem] mx-auto px-4 py-8 md:px-8" style={{ color: theme.text }}>
      <div className={label} style={screenCaption(theme)}>
        Make It Yours
      </div>
      <h1 className="text-3xl mt-1" style={screenHeading(theme)}>
        Themes
      </h1>
      <p className="text-sm mt-1 mb-6" style={{ opacity: 0.55 }}>
        Vantry, dressed in your material of choice.
      </p>

      <div className="grid grid-cols-3 gap-3">
        {themePresets.map((preset) => (
          <Tile
            key={preset.id}
            label={preset.name}
            current={themeId === preset.id}
            swatch={preset.swatch}
            size={tileSize(preset.id)}
            onPick={() => selectTheme(preset)}
          />
        ))}
        {customThemes.map((row) => {
          const built = buildCustomTheme(row.bg_color, row.accent, row.background_image, row.name, row.bg_color2);
          return (
            <Tile
              key={row.id}
              label={row.name}
              current={themeId === `custom:${row.id}`}
              swatch={built.swatch}
              size="cover"
              onPick={() => setThemeId(`custom:${row.id}`)}
              corner={
                <button
                  type="button"
                  aria-label={`Edit ${row.name}`}
                  onClick={() => open(draftOfTheme(row))}
                  className="absolute top-1.5 right-1.5 w-6 h-6 rounded-full flex items-center justify-center"
                  style={{ background: "rgba(0,0,0,0.4)", color: "#fff" }}
                >
                  <Pencil size={12} />
                </button>
              }
            />
          );
        })}
        <Tile label="New Theme" current={false} swatch={withAlpha(theme.text, 0.05)} size="cover" onPick={() => open(newThemeDraft())}>
          <span className="flex items-center justify-center" style={{ color: theme.accentSoft }}>
            <Plus size={20} />
          </span>
        </Tile>
      </div>

      {editorOpen && (
        <section
          aria-label="Theme editor"
          className="mt-6 p-5 rounded-sm flex flex-col gap-5"
          style={{ border: `1px solid ${withAlpha(theme.accent, 0.3)}`, background: theme.panel }}
        >
          <div className="flex items-center justify-between">
            <div className={label} style={{ color: theme.accentSoft }}>
              {themeDraft.id ? "Edit Theme" : "New Theme"}
            </div>
            <button type="button" aria-label="Close editor" onClick={() => setEditorOpen(false)} style={{ color: theme.text }}>
              <X size={16} />
            </button>
          </div>

          <label className="block">
            <FieldLabel>Name</FieldLabel>
            <input
              value={themeDraft.name}
              placeholder="e.g. Pink & Blue"
              onChange={(e) => change({ name: e.target.value })}
              className="w-full px-3 py-2 text-sm rounded-sm outline-none"
              style={textInput(theme)}
            />
          </label>

          <div>
            <FieldLabel>Background Color</FieldLabel>
            <ColourField label="Background Color" value={themeDraft.bgColor} onChange={(v) => change({ bgColor: v })} theme={theme} />
            <div className="flex flex-wrap gap-1.5 mt-2">
              <Chip active={themeDraft.bgColor === softBlack} onClick={() => change({ bgColor: softBlack })}>
                Soft Black
              </Chip>
              <Chip active={themeDraft.bgColor === ivory} onClick={() => change({ bgColor: ivory })}>
                Ivory
              </Chip>
            </div>
            <button
              type="button"
              role="checkbox"
              aria-checked={!!themeDraft.bgColor2}
              onClick={() => change({ bgColor2: themeDraft.bgColor2 ? "" : lighten(themeDraft.bgColor, 0.35) })}
              className="flex items-center gap-2 mt-3 text-sm"
              style={{ color: theme.text }}
            >
              <span
                className="w-4 h-4 rounded-sm flex items-center justify-center"
                style={
                  themeDraft.bgColor2
                    ? { background: theme.accent, color: theme.textOnAccent }
                    : { border: `1px solid ${withAlpha(theme.text, 0.3)}` }
                }
              >
                {themeDraft.bgColor2 && <Check size={12} />}
              </span>
              Make it a gradient
            </button>
            {themeDraft.bgColor2 && (
              <div className="mt-2">
                <ColourField
                  label="Second Background Color"
                  value={themeDraft.bgColor2}
                  onChange={(v) => change({ bgColor2: v })}
                  theme={theme}
                />
              </div>
            )}
          </div>

          <div>
            <FieldLabel>Accent Color</FieldLabel>
            <ColourField label="Accent Color" value={themeDraft.accent} onChange={(v) => change({ accent: v })} theme={theme} />
          </div>

          <div>
            <FieldLabel>Background Photo (optional)</FieldLabel>
            <p className="text-xs mb-2" style={{ opacity: 0.5 }}>
              Shown faintly behind your panels.
            </p>
            <div className="flex items-center gap-3">
              <button
                type="button"
                disabled={uploading}
                onClick={() => fileInput.current?.click()}
                className="px-3 py-2 text-[11px] uppercase tracking-widest rounded-sm disabled:opacity-50"
                style={outlinedButton(theme)}
              >
                {uploading ? "Uploading…" : themeDraft.backgroundImage ? "Replace photo" : "Upload photo"}
              </button>
              {themeDraft.backgroundImage && (
                <button type="button" onClick={() => change({ backgroundImage: "" })} className="text-xs underline" style={{ color: theme.text }}>
                  Remove
                </button>
              )}
            </div>
            <input
              ref={fileInput}
              type="file"
              accept="image/*"
              data-testid="theme-photo-input"
              className="hidden"
              onChange={(e) => {
                const file = e.target.files?.[0];
                e.target.value = "";
                if (file) setCropFile(file);
              }}
            />
          </div>

          {problem && (
            <p role="alert" className="text-xs" style={{ color: errorColour }}>
              {problem}
            </p>
          )}

          <div className="flex gap-2">
            <button
              type="button"
              disabled={saving}
              onClick={save}
              className="px-4 py-2 uppercase tracking-widest text-[11px] rounded-sm disabled:opacity-50"
              style={primaryButton(theme)}
            >
              {saving ? "Saving…" : "Save Theme"}
            </button>
            {themeDraft.id && (
              <button type="button" onClick={remove} className="px-4 py-2 uppercase tracking-widest text-[11px] rounded-sm" style={outlinedButton(theme)}>
                Delete
              </button>
            )}
          </div>
        </section>
      )}

      {cropFile && (
        <PhotoCropper
          file={cropFile}
          aspect={16 / 9}
          shape="rect"
          title="Adjust Background Photo"
          onCancel={() => setCropFile(null)}
          onConfirm={uploadCropped}
        />
      )}
    </div>
  );
}
