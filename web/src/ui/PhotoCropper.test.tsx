import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { notPictureText, PhotoCropper } from "./PhotoCropper";

// jsdom neither decodes images nor draws on canvases: the photo's size is set by hand and the
// canvas records what it was asked to draw.
if (typeof window.PointerEvent === "undefined") {
  // jsdom has no PointerEvent; a mouse event carries the client position the cropper reads.
  class PointerEventShim extends MouseEvent {
    pointerId: number;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 0;
    }
  }
  window.PointerEvent = PointerEventShim as unknown as typeof PointerEvent;
}

const drawn: unknown[][] = [];
let encoded: { type?: string; quality?: unknown; width: number; height: number } | null = null;

beforeEach(() => {
  drawn.length = 0;
  encoded = null;
  URL.createObjectURL = vi.fn(() => "blob:photo");
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function () {
    return { drawImage: (...args: unknown[]) => drawn.push(args) } as unknown as CanvasRenderingContext2D;
  } as never);
  vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation(function (
    this: HTMLCanvasElement,
    cb: BlobCallback,
    type?: string,
    quality?: unknown,
  ) {
    encoded = { type, quality, width: this.width, height: this.height };
    cb(new Blob(["jpeg"], { type: "image/jpeg" }));
  });
});
afterEach(() => vi.restoreAllMocks());

function loadPhoto(w: number, h: number) {
  const img = screen.getByTestId("crop-frame").querySelector("img")!;
  Object.defineProperty(img, "naturalWidth", { value: w });
  Object.defineProperty(img, "naturalHeight", { value: h });
  fireEvent.load(img);
  return img;
}

describe("PhotoCropper", () => {
  it("waits for the photo, then frames, drags, zooms and encodes an 800-pixel JPEG", async () => {
    const onConfirm = vi.fn(async () => {});
    render(
      <PhotoCropper
        file={new Blob(["x"])}
        aspect={1}
        shape="circle"
        title="Adjust Your Photo"
        onCancel={() => {}}
        onConfirm={onConfirm}
      />,
    );
    const use = screen.getByText("Use Photo") as HTMLButtonElement;
    expect(use.disabled).toBe(true);

    const img = loadPhoto(4000, 3000);
    expect([img.style.left, img.style.top, img.style.width, img.style.height]).toEqual([
      "-50px",
      "0px",
      "400px",
      "300px",
    ]);
    expect(use.disabled).toBe(false);

    fireEvent.change(screen.getByLabelText("Zoom"), { target: { value: "3" } });
    expect(img.style.width).toBe("1200px");
    const frame = screen.getByTestId("crop-frame");
    fireEvent.pointerDown(frame, { clientX: 100, clientY: 100, pointerId: 1 });
    fireEvent.pointerMove(frame, { clientX: -2000, clientY: -2000, pointerId: 1 });
    fireEvent.pointerUp(frame, { pointerId: 1 });
    expect([img.style.left, img.style.top]).toEqual(["-900px", "-600px"]);

    await act(async () => fireEvent.click(use));
    expect(encoded).toEqual({ type: "image/jpeg", quality: 0.9, width: 800, height: 800 });
    expect(drawn[0].slice(1).map((v) => Math.round(Number(v)))).toEqual([3000, 2000, 1000, 1000, 0, 0, 800, 800]);
    expect(onConfirm).toHaveBeenCalledWith(expect.any(Blob));
    expect(screen.getByText("Use Photo")).toBeTruthy();
  });

  it.each([
    ["a file of another type", new Blob(["%PDF"], { type: "application/pdf" }), false],
    ["a file named a picture that does not decode", new Blob(["not a png"], { type: "image/png" }), true],
    ["a file of no type that does not decode", new Blob(["x"]), true],
  ])("%s: says it is not a picture, and only Cancel leaves", (_what, file, fails) => {
    render(<PhotoCropper file={file} aspect={1} shape="circle" onCancel={() => {}} onConfirm={() => {}} />);
    if (fails) {
      expect(screen.queryByText(notPictureText)).toBeNull();
      fireEvent.error(screen.getByTestId("crop-frame").querySelector("img")!);
    }
    expect(screen.getByRole("alert").textContent).toBe(notPictureText);
    expect(screen.queryByText("Drag the photo to reposition it.")).toBeNull();
    expect((screen.getByText("Use Photo") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText("Cancel") as HTMLButtonElement).disabled).toBe(false);
  });

  it("clamps back over the frame when zooming out after a drag", () => {
    render(<PhotoCropper file={new Blob(["x"])} aspect={3} shape="rect" onCancel={() => {}} onConfirm={() => {}} />);
    expect(screen.getByText("Adjust Photo")).toBeTruthy();
    const frame = screen.getByTestId("crop-frame");
    expect([frame.style.width, frame.style.height]).toEqual(["300px", "100px"]);
    const img = loadPhoto(1500, 500);
    fireEvent.change(screen.getByLabelText("Zoom"), { target: { value: "2" } });
    fireEvent.pointerDown(frame, { clientX: 0, clientY: 0, pointerId: 1 });
    fireEvent.pointerMove(frame, { clientX: -1000, clientY: -1000, pointerId: 1 });
    expect([img.style.left, img.style.top]).toEqual(["-300px", "-100px"]);
    fireEvent.change(screen.getByLabelText("Zoom"), { target: { value: "1" } });
    expect([img.style.left, img.style.top]).toEqual(["0px", "0px"]);
  });

  it("shows Saving… and disables both buttons until the caller has finished", async () => {
    let finish = () => {};
    const onConfirm = vi.fn(() => new Promise<void>((r) => (finish = r)));
    const onCancel = vi.fn();
    render(
      <PhotoCropper file={new Blob(["x"])} aspect={16 / 9} shape="rect" onCancel={onCancel} onConfirm={onConfirm} />,
    );
    loadPhoto(1600, 900);
    await act(async () => fireEvent.click(screen.getByText("Use Photo")));
    expect(encoded).toMatchObject({ width: 800, height: 450 });
    expect((screen.getByText("Saving…") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText("Cancel") as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish());
    expect((screen.getByText("Use Photo") as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByText("Cancel"));
    expect(onCancel).toHaveBeenCalledOnce();
  });
});
