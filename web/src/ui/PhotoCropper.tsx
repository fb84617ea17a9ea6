import { useEffect, useRef, useState, type PointerEvent } from "react";
import { withAlpha } from "./theme";
import { useTheme } from "./ThemeContext";
import {
  baseScale,
  centredOffset,
  clampOffset,
  frameSize,
  outputSize,
  sourceRect,
  type Point,
  type Size,
} from "./cropGeometry";

export interface PhotoCropperProps {
  file: Blob;
  aspect: number;
  shape: "circle" | "rect";
  title?: string;
  onCancel: () => void;
  onConfirm: (image: Blob | null) => Promise<void> | void;
}

interface Drag {
  px: number;
  py: number;
  start: Point;
}

function encodeJpeg(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => resolve(blob), "image/jpeg", 0.9);
    } catch {
      resolve(null);
    }
  });
}

export function PhotoCropper({ file, aspect, shape, title = "Adjust Photo", onCancel, onConfirm }: PhotoCropperProps) {
  const theme = useTheme();
  const frame = frameSize(aspect);
  const [zoom, setZoom] = useState(1);
  const [offset, setOffset] = useState<Point>({ x: 0, y: 0 });
  const [natural, setNatural] = useState<Size | null>(null);
  const [saving, setSaving] = useState(false);
  const [url, setUrl] = useState("");
  const drag = useRef<Drag | null>(null);
  const imgRef = useRef<HTMLImageElement>(null);

  useEffect(() => {
    const made = URL.createObjectURL(file);
    setUrl(made);
    setNatural(null);
    setZoom(1);
    setOffset({ x: 0, y: 0 });
    return () => URL.revokeObjectURL(made);
  }, [file]);

  const scale = natural ? baseScale(frame, natural) : 1;
  const drawn: Size = natural ? { w: natural.w * scale * zoom, h: natural.h * scale * zoom } : { w: 0, h: 0 };

  const onLoad = () => {
    const img = imgRef.current;
    if (!img || !img.naturalWidth || !img.naturalHeight) return;
    const size = { w: img.naturalWidth, h: img.naturalHeight };
    setNatural(size);
    setOffset(centredOffset(frame, size, baseScale(frame, size)));
    setZoom(1);
  };

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    drag.current = { px: e.clientX, py: e.clientY, start: offset };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || !natural) return;
    setOffset(clampOffset({ x: d.start.x + e.clientX - d.px, y: d.start.y + e.clientY - d.py }, frame, drawn));
  };
  const endDrag = () => {
    drag.current = null;
  };

  const onZoom = (z: number) => {
    if (natural) {
      setOffset((o) => clampOffset(o, frame, { w: natural.w * scale * z, h: natural.h * scale * z }));
    }
    setZoom(z);
  };

  const usePhoto = async () => {
    const img = imgRef.current;
    if (!natural || !img) return;
    setSaving(true);
    try {
      const out = outputSize(aspect);
      const canvas = document.createElement("canvas");
      canvas.width = out.w;
      canvas.height = out.h;
      const r = sourceRect(offset, frame, scale, zoom);
      canvas.getContext("2d")?.drawImage(img, r.sx, r.sy, r.sw, r.sh, 0, 0, out.w, out.h);
      const blob = await encodeJpeg(canvas);
      await onConfirm(blob);
    } finally {
      setSaving(false);
    }
  };

  const mono = "DM Mono, monospace";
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
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={endDrag}
          onPointerLeave={endDrag}
        >
          {url && (
            <img
              ref={imgRef}
              src={url}
              alt=""
              draggable={false}
              onLoad={onLoad}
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
            value={zoom}
            onChange={(e) => onZoom(Number(e.target.value))}
            className="flex-1"
            style={{ accentColor: theme.accent }}
          />
        </div>
        <p className="text-xs mt-2" style={{ color: withAlpha(theme.text, 0.4) }}>
          Drag the photo to reposition it.
        </p>
        <div className="flex gap-2 mt-4">
          <button
            type="button"
            disabled={saving || !natural}
            onClick={usePhoto}
            className="flex-1 py-2 text-xs uppercase tracking-widest rounded-sm disabled:opacity-50"
            style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: mono }}
          >
            {saving ? "Saving…" : "Use Photo"}
          </button>
          <button
            type="button"
            disabled={saving}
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
