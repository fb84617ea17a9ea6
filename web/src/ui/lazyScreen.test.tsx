import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lazyScreen } from "./lazyScreen";

const Chat = () => <h1>Chat</h1>;

afterEach(() => vi.restoreAllMocks());

describe("a screen in a chunk of its own", () => {
  it("shows the loading mark until its chunk is in, then the screen; the chunk is fetched once", async () => {
    let arrive: (c: typeof Chat) => void = () => {};
    const load = vi.fn(() => new Promise<typeof Chat>((r) => (arrive = r)));
    const Lazy = lazyScreen(load);
    void Lazy.preload();
    const { container, unmount } = render(<Lazy />);
    expect(container.querySelector("[data-screen-loading]")).not.toBeNull();
    await act(async () => arrive(Chat));
    expect(screen.getByRole("heading", { name: "Chat" })).toBeTruthy();
    unmount();
    render(<Lazy />);
    expect(screen.getByRole("heading", { name: "Chat" })).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("a chunk that cannot be fetched shows the error state, whose Retry loads the page again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const reload = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, reload });
    const load = vi.fn(() => Promise.reject(new TypeError("Failed to fetch dynamically imported module")));
    const Lazy = lazyScreen(load);
    render(<Lazy />);
    expect((await screen.findByRole("alert")).textContent).toContain("This screen could not be loaded.");
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(reload).toHaveBeenCalledOnce();
    // A failed fetch is not kept: the next opening asks again.
    render(<Lazy />);
    await vi.waitFor(() => expect(load).toHaveBeenCalledTimes(2));
  });
});
