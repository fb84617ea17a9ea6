import { describe, expect, it, vi } from "vitest";
import { uploadPicture, type PictureStorage } from "./pictures";

const U = "33333333-3333-4333-8333-333333333333";

function storage(
  upload: () => PromiseLike<{ data: unknown; error: unknown }>,
  publicUrl = "https://b.test/storage/v1/object/public/avatars/x.jpg",
) {
  const calls: string[] = [];
  const s: PictureStorage = {
    from: () => ({
      upload: (path) => {
        calls.push(path);
        return upload();
      },
      getPublicUrl: () => ({ data: { publicUrl } }),
    }),
  };
  return { s, calls };
}

describe("uploadPicture", () => {
  it("names the object by kind in the user's folder and gives the public address", async () => {
    for (const [kind, name] of [
      ["avatar", `${U}/id-1.jpg`],
      ["banner", `${U}/pb-id-1.jpg`],
      ["theme", `${U}/bg-id-1.jpg`],
    ] as const) {
      const { s, calls } = storage(async () => ({ data: {}, error: null }));
      expect(await uploadPicture(s, U, kind, new Blob(["j"]), () => "id-1")).toEqual({
        ok: true,
        url: "https://b.test/storage/v1/object/public/avatars/x.jpg",
      });
      expect(calls).toEqual([name]);
    }
  });

  it.each([
    ["an image the cropper could not encode", null, async () => ({ data: {}, error: null }), 0],
    ["a refusal", new Blob(["j"]), async () => ({ data: null, error: { message: "no" } }), 1],
    ["a network failure", new Blob(["j"]), () => Promise.reject(new TypeError("Failed to fetch")), 1],
  ])("fails on %s, logged, without throwing", async (_, image, upload, sent) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const { s, calls } = storage(upload);
    expect(await uploadPicture(s, U, "banner", image, () => "id")).toEqual({ ok: false });
    expect(calls).toHaveLength(sent);
    expect(log).toHaveBeenCalledWith("profile background upload failed:", expect.anything());
    log.mockRestore();
  });
});
