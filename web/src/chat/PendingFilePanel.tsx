// Above the composer: the file chosen, previewed when it is a picture, to send or let go.
import { FileText } from "lucide-react";
import { outlinedButton, primaryButton } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { buttonClass, eyebrowClass } from "./looks";
import type { PendingFile } from "./useComposer";

export function PendingFilePanel({
  pendingFile,
  uploading,
  onSend,
  onCancel,
}: {
  pendingFile: PendingFile;
  uploading: boolean;
  onSend: () => void;
  onCancel: () => void;
}) {
  const theme = useTheme();
  return (
    <section
      aria-label="Send This File?"
      className="p-3 rounded-sm flex flex-col gap-2"
      style={{ border: `1px solid ${withAlpha(theme.accent, 0.4)}` }}
    >
      <div className={eyebrowClass} style={{ color: theme.accentSoft }}>
        Send This File?
      </div>
      {pendingFile.previewUrl ? (
        <img
          src={pendingFile.previewUrl}
          alt={pendingFile.file.name}
          className="object-contain self-start"
          style={{ maxHeight: 160 }}
        />
      ) : (
        <div className="text-[14px]" style={{ color: theme.text }}>
          <FileText size={14} className="inline align-[-2px]" /> {pendingFile.file.name}
        </div>
      )}
      <div className="flex gap-2">
        <button
          type="button"
          className={buttonClass}
          style={primaryButton(theme)}
          disabled={uploading}
          onClick={onSend}
        >
          {uploading ? "Sending…" : "Send"}
        </button>
        <button
          type="button"
          className={buttonClass}
          style={outlinedButton(theme)}
          disabled={uploading}
          onClick={onCancel}
        >
          Cancel
        </button>
      </div>
    </section>
  );
}
