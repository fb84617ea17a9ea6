import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";

// The shared view's reads and its feed, driven by the test: each read waits until it is answered.
const io = vi.hoisted(() => ({
  reads: [] as ((rows: unknown[]) => void)[],
  feed: null as null | ((event: unknown) => void),
  join: null as null | ((status: string) => void),
}));
vi.mock("../backend/backendClient", () => {
  const read = () => {
    const chain: Record<string, unknown> = {
      select: () => chain,
      eq: () => chain,
      order: () => chain,
      range: () => new Promise((resolve) => io.reads.push((rows) => resolve({ data: rows, error: null }))),
    };
    return chain;
  };
  const channel = {
    on: (_t: unknown, _f: unknown, callback: (event: unknown) => void) => ((io.feed = callback), channel),
    subscribe: (callback: (status: string) => void) => ((io.join = callback), channel),
  };
  return {
    backendClient: {
      from: read,
      rpc: vi.fn(),
      channel: () => channel,
      removeChannel: () => undefined,
      realtime: { setAuth: () => undefined },
      auth: {},
    },
  };
});

import { useSharedItems } from "./useSharedItems";

const share = {
  id: "s",
  owner_id: "owner",
  owner_name: "Ada",
  list_type: "category",
  list_key: "Grocery",
  list_name: "Grocery",
  permission: "view",
};
const row = (name: string) => ({
  id: name,
  user_id: "owner",
  name,
  category: "Grocery",
  frequency: "One-time",
  completed_dates: [],
});
const settle = () =>
  act(async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  });

describe("the shared view's feed", () => {
  it("reads once at a time: a burst of changes makes one more read after the one out, and the list shows", async () => {
    const { result } = renderHook(() => useSharedItems(share as never, "viewer", "jwt"));
    await settle();
    expect(io.reads).toHaveLength(1); // the opening read
    io.reads.shift()!([row("a")]);
    await settle();
    act(() => io.join!("SUBSCRIBED"));
    expect(io.reads).toHaveLength(1);
    // A long list written at once: a change per row while the read after the join is out.
    act(() => {
      for (let i = 0; i < 50; i += 1) io.feed!({ eventType: "INSERT", new: row(`n${i}`), old: {} });
    });
    expect(io.reads).toHaveLength(1);
    io.reads.shift()!([row("a"), row("n0")]);
    await settle();
    expect(result.current.items.map((t) => t.name)).toEqual(["a", "n0"]);
    expect(io.reads).toHaveLength(1); // one more, for the changes that came meanwhile
    io.reads.shift()!([row("a"), row("n0"), row("n49")]);
    await settle();
    expect(result.current.items.map((t) => t.name)).toEqual(["a", "n0", "n49"]);
    expect(io.reads).toHaveLength(0);
  });
});
