import { useState } from "react";
import { withAlpha } from "./theme";
import { useTheme } from "./ThemeContext";
import { usePhotoCrop } from "./usePhotoCrop";

export interface PhotoCropperProps {
  file: Blob;
  aspect: number;
  shape: "circle" | "rect";
  title?: string;
  onCancel: () => void;
  onConfirm: (image: Blob | null) => Promise<void> | void;
}

const mono = "DM Mono, monospace";
export const notPictureText = "That file isn't a picture — cancel and choose a photo (JPEG, PNG, GIF or WebP).";

export function PhotoCropper({ file, aspect, shape, title = "Adjust Photo", onCancel, onConfirm }: PhotoCropperProps) {
  const theme = useTheme();
  const crop = usePhotoCrop(file, aspect, onConfirm);
  const { frame, offset, drawn } = crop;
  // The address of a photo that failed to load; a new file starts afresh.
  const [failedUrl, setFailedUrl] = useState("");
  const notPicture =
    (file.type !== "" && !file.type.startsWith("image/")) || (crop.url !== "" && failedUrl === crop.url);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center p-4" style={{ background: "rgba(0,0,0,0.7)" }}>
      <div
        role="dialog"
        aria-label={title}
        className="w-full max-w-[24rem] p-5 rounded-sm"
        style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}`, color: theme.text }}
      >
        <div className="text-xs uppercase tracking-widest font-mono mb-4" style={{ color: theme.accentSoft }}>
          {title}
        </div>
        <div
          data-testid="crop-frame"
          className="relative mx-auto overflow-hidden select-none touch-none cursor-move"
          style={{
            width: frame.w,
            height: frame.h,
            background: "#000",
            borderRadius: shape === "circle" ? "9999px" : "6px",
          }}
          {...crop.dragHandlers}
        >
          {crop.url && (
            <img
              ref={crop.imgRef}
              src={crop.url}
              alt=""
              draggable={false}
              onLoad={crop.onLoad}
              onError={() => setFailedUrl(crop.url)}
              className="absolute pointer-events-none"
              style={{ left: offset.x, top: offset.y, width: drawn.w, height: drawn.h, maxWidth: "none" }}
            />
          )}
        </div>
        <div className="flex items-center gap-3 mt-4">
          <span className="text-xs" style={{ color: withAlpha(theme.text, 0.5) }}>
            Zoom
          </span>
          <input
            type="range"
            aria-label="Zoom"
            min={1}
            max={3}
            step={0.01}
            value={crop.zoom}
            onChange={(e) => crop.onZoom(Number(e.target.value))}
            className="flex-1"
            style={{ accentColor: theme.accent }}
          />
        </div>
        {notPicture ? (
          <p role="alert" className="text-xs mt-2" style={{ color: theme.text }}>
            {notPictureText}
          </p>
        ) : (
          <p className="text-xs mt-2" style={{ color: withAlpha(theme.text, 0.4) }}>
            Drag the photo to reposition it.
          </p>
        )}
        <div className="flex gap-2 mt-4">
          <button
            type="button"
            disabled={crop.saving || !crop.ready}
            onClick={crop.confirm}
            className="flex-1 py-2 text-xs uppercase tracking-widest rounded-sm disabled:opacity-50"
            style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: mono }}
          >
            {crop.saving ? "Saving…" : "Use Photo"}
          </button>
          <button
            type="button"
            disabled={crop.saving}
            onClick={onCancel}
            className="flex-1 py-2 text-xs uppercase tracking-widest rounded-sm disabled:opacity-50"
            style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, fontFamily: mono }}
          >
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
