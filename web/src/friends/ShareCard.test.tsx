import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LINK_COPIED_MS, ShareCard, siteAddress } from "./ShareCard";

afterEach(() => vi.useRealTimers());

describe("ShareCard", () => {
  it("opens the share sheet with the fixed message and never reads Link copied", async () => {
    const share = vi.fn(async () => Promise.reject(new Error("cancelled")));
    const writeClipboard = vi.fn(async () => {});
    render(<ShareCard onDismiss={() => {}} share={share} writeClipboard={writeClipboard} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Share Vantry" })));
    expect(share).toHaveBeenCalledWith({
      title: "Vantry by Coravel Co.",
      text: "I've been using this to run my day — you'd like it.",
      url: siteAddress(),
    });
    expect(writeClipboard).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Share Vantry" })).toBeTruthy();
  });

  it("without a sheet copies the address and reads Link copied until the first timer runs out", async () => {
    vi.useFakeTimers();
    const writeClipboard = vi.fn(async () => {});
    render(<ShareCard onDismiss={() => {}} share={null} writeClipboard={writeClipboard} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Share Vantry" })));
    expect(writeClipboard).toHaveBeenCalledWith(window.location.origin);
    expect(screen.getByRole("button", { name: "Link copied" })).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1000));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Link copied" })));
    await act(async () => vi.advanceTimersByTime(LINK_COPIED_MS - 1000 - 1));
    expect(screen.getByRole("button", { name: "Link copied" })).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByRole("button", { name: "Share Vantry" })).toBeTruthy();
  });

  it("a refused or missing clipboard changes nothing; the close button dismisses", async () => {
    const onDismiss = vi.fn();
    const view = render(
      <ShareCard onDismiss={onDismiss} share={null} writeClipboard={async () => Promise.reject(new Error("no"))} />,
    );
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Share Vantry" })));
    expect(screen.getByRole("button", { name: "Share Vantry" })).toBeTruthy();
    view.unmount();
    render(<ShareCard onDismiss={onDismiss} share={null} writeClipboard={null} />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Share Vantry" })));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it("takes the configured site address, else the public origin", () => {
    expect(siteAddress(" https://vantry.example ")).toBe("https://vantry.example");
    expect(siteAddress("")).toBe(window.location.origin);
  });
});
