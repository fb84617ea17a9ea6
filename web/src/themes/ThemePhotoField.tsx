import { useRef } from "react";
import { FieldLabel } from "../ui/atoms";
import { outlinedButton } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";

/** The draft's optional background photo: upload (through the cropper), replace or remove. */
export function ThemePhotoField({
  photo,
  uploading,
  onPick,
  onRemove,
}: {
  photo: string;
  uploading: boolean;
  onPick: (file: File) => void;
  onRemove: () => void;
}) {
  const theme = useTheme();
  const fileInput = useRef<HTMLInputElement>(null);
  return (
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
          {uploading ? "Uploading…" : photo ? "Replace photo" : "Upload photo"}
        </button>
        {photo && (
          <button type="button" onClick={onRemove} className="text-xs underline" style={{ color: theme.text }}>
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
          if (file) onPick(file);
        }}
      />
    </div>
  );
}
