// The cropper's working state: the photo's address and size, its zoom and place in the frame, the drag,
// and the encode of the framed part.
import { useEffect, useRef, useState, type PointerEvent } from "react";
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

export function usePhotoCrop(file: Blob, aspect: number, onConfirm: (image: Blob | null) => Promise<void> | void) {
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

  const confirm = async () => {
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
      await onConfirm(await encodeJpeg(canvas));
    } finally {
      setSaving(false);
    }
  };

  return {
    frame,
    url,
    imgRef,
    offset,
    drawn,
    zoom,
    ready: natural !== null,
    saving,
    onLoad,
    dragHandlers: { onPointerDown, onPointerMove, onPointerUp: endDrag, onPointerLeave: endDrag },
    onZoom,
    confirm,
  };
}
