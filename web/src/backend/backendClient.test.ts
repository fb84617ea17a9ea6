import { describe, expect, it, vi } from "vitest";

vi.mock("./settings", async (importOriginal) => {
  const real = await importOriginal<typeof import("./settings")>();
  return { ...real, settings: { ...real.settings, backendUrl: "", backendAnonKey: "k" } };
});
const { backendAddress } = await import("./backendClient");

describe("backendAddress", () => {
  it.each([
    ["http://10.0.0.1:1", "vantry://app", "http://10.0.0.1:1"],
    ["", "http://127.0.0.1:5173", "http://127.0.0.1:5173"],
    ["", "https://vantry.example", "https://vantry.example"],
    ["", "vantry://app", "http://127.0.0.1:54380"],
    ["", "null", "http://127.0.0.1:54380"],
  ])("configured %j on page %j talks to %j", (configured, origin, want) => {
    expect(backendAddress(configured, origin)).toBe(want);
  });
});
