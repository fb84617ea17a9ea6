import { describe, expect, it } from "vitest";
import { cssUrl, isStoragePicture } from "./safeUrl";

const prefix = "https://backend.test/storage/v1/object/public/";

describe("isStoragePicture", () => {
  it.each([
    [prefix + "avatars/u1/a.jpg", true],
    ["http://backend.test/storage/v1/object/public/avatars/a.jpg", false], // other scheme than the prefix
    ["https://backend.test/storage/v1/object/private/a.jpg", false],
    ["https://backend.test.evil.example/storage/v1/object/public/a.jpg", false],
    ["https://evil.example/?u=" + prefix, false],
    ["javascript:alert(1)", false],
    ["data:image/png;base64,AAAA", false],
    ["/storage/v1/object/public/a.jpg", false],
    ["", false],
    [null, false],
  ])("%j → %s", (url, ok) => {
    expect(isStoragePicture(url, prefix)).toBe(ok);
  });

  it("accepts nothing when no storage is configured", () => {
    expect(isStoragePicture(prefix + "a.jpg", "")).toBe(false);
  });
});

describe("cssUrl", () => {
  it("quotes and escapes so the value cannot close the url()", () => {
    expect(cssUrl('https://x/a"), url(https://evil/')).toBe('url("https://x/a\\"), url(https://evil/")');
    expect(cssUrl("https://x/a\\b")).toBe('url("https://x/a\\\\b")');
    expect(cssUrl("https://x/a\nb")).toBe('url("https://x/a\\a b")');
  });
});
