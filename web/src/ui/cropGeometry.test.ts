import { describe, expect, it } from "vitest";
import { baseScale, centredOffset, clampOffset, frameSize, outputSize, sourceRect } from "./cropGeometry";

describe("photo cropper geometry", () => {
  it.each([
    [1, { w: 300, h: 300 }, { w: 800, h: 800 }],
    [3, { w: 300, h: 100 }, { w: 800, h: 267 }],
    [16 / 9, { w: 300, h: 169 }, { w: 800, h: 450 }],
  ])("aspect %s: frame %j, output %j", (aspect, frame, output) => {
    expect(frameSize(aspect)).toEqual(frame);
    expect(outputSize(aspect)).toEqual(output);
  });

  it("covers a square frame with a 4000 × 3000 photo, centred", () => {
    const frame = frameSize(1);
    const natural = { w: 4000, h: 3000 };
    const s = baseScale(frame, natural);
    expect(s).toBe(0.1);
    expect(centredOffset(frame, natural, s)).toEqual({ x: -50, y: 0 });
    // At zoom 3 the photo is 1200 × 900; the offset ranges over -900..0 and -600..0.
    const drawn = { w: 1200, h: 900 };
    expect(clampOffset({ x: -5000, y: -5000 }, frame, drawn)).toEqual({ x: -900, y: -600 });
    expect(clampOffset({ x: 40, y: 7 }, frame, drawn)).toEqual({ x: 0, y: 0 });
    expect(clampOffset({ x: -300, y: -20 }, frame, drawn)).toEqual({ x: -300, y: -20 });
  });

  it("pulls a dragged photo back over the frame when zooming out", () => {
    const frame = frameSize(1);
    // Dragged to the far corner at zoom 3, then zoomed back to 1 (drawn 400 × 300).
    expect(clampOffset({ x: -900, y: -600 }, frame, { w: 400, h: 300 })).toEqual({ x: -100, y: 0 });
  });

  it("cannot move a photo of exactly the frame's shape at zoom 1", () => {
    const frame = frameSize(3);
    const natural = { w: 1500, h: 500 };
    const s = baseScale(frame, natural);
    expect(centredOffset(frame, natural, s)).toEqual({ x: 0, y: 0 });
    expect(clampOffset({ x: -30, y: 12 }, frame, { w: 300, h: 100 })).toEqual({ x: 0, y: 0 });
  });

  it("reads the source rectangle under the frame in natural pixels", () => {
    const frame = frameSize(1);
    const near = (r: Record<string, number>) =>
      Object.fromEntries(Object.entries(r).map(([k, v]) => [k, Math.round(v * 1e6) / 1e6]));
    expect(near(sourceRect({ x: -50, y: 0 }, frame, 0.1, 1))).toEqual({ sx: 500, sy: 0, sw: 3000, sh: 3000 });
    // The far corner at zoom 3 reads the photo's bottom-right 1000 × 1000.
    expect(near(sourceRect({ x: -900, y: -600 }, frame, 0.1, 3))).toEqual({ sx: 3000, sy: 2000, sw: 1000, sh: 1000 });
  });

  it("scales up a photo smaller than the frame", () => {
    const frame = frameSize(16 / 9);
    const natural = { w: 100, h: 100 };
    const s = baseScale(frame, natural);
    expect(s).toBe(3);
    expect(centredOffset(frame, natural, s)).toEqual({ x: 0, y: -65.5 });
  });
});
