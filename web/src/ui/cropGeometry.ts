// Geometry of the photo cropper: a fixed 300-pixel-wide frame, a photo that always covers it,
// and the 800-pixel-wide output.

export interface Size {
  w: number;
  h: number;
}
export interface Point {
  x: number;
  y: number;
}

export const FRAME_WIDTH = 300;
export const OUTPUT_WIDTH = 800;

export function frameSize(aspect: number): Size {
  return { w: FRAME_WIDTH, h: Math.round(FRAME_WIDTH / aspect) };
}

export function outputSize(aspect: number): Size {
  return { w: OUTPUT_WIDTH, h: Math.round(OUTPUT_WIDTH / aspect) };
}

/** The smallest scale at which the photo covers the frame. */
export function baseScale(frame: Size, natural: Size): number {
  return Math.max(frame.w / natural.w, frame.h / natural.h);
}

export function centredOffset(frame: Size, natural: Size, scale: number): Point {
  return { x: (frame.w - natural.w * scale) / 2, y: (frame.h - natural.h * scale) / 2 };
}

/** Keeps the drawn photo over the whole frame. */
export function clampOffset(offset: Point, frame: Size, drawn: Size): Point {
  return {
    x: Math.min(0, Math.max(Math.min(0, frame.w - drawn.w), offset.x)),
    y: Math.min(0, Math.max(Math.min(0, frame.h - drawn.h), offset.y)),
  };
}

/** The part of the natural photo under the frame. */
export function sourceRect(offset: Point, frame: Size, scale: number, zoom: number) {
  const f = scale * zoom;
  return { sx: (0 - offset.x) / f, sy: (0 - offset.y) / f, sw: frame.w / f, sh: frame.h / f };
}
