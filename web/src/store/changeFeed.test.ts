import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { type FeedEvent, feedEventToRemote, openChangeFeed, useChangeFeed } from "./changeFeed";
import { fakeFeed } from "./testing/fakeFeed";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("change feed", () => {
  it("opens with the user's token, delivers events, reopens after a failure and stops when closed", async () => {
    const { client, channels, tokens } = fakeFeed();
    const events: FeedEvent[] = [];
    const { close } = openChangeFeed(client, {
      table: "tasks",
      filter: "user_id=eq.u1",
      token: "jwt-1",
      onChange: (e) => events.push(e),
      log: () => {},
    });
    expect(tokens).toEqual(["jwt-1"]);
    expect(channels).toHaveLength(1);
    expect(channels[0].bindings).toMatchObject([{ table: "tasks", filter: "user_id=eq.u1" }]);
    channels[0].status("SUBSCRIBED");
    const update: FeedEvent = { eventType: "UPDATE", new: { id: "t1", name: "x" }, old: {} };
    channels[0].bindings[0].emit(update);
    expect(events).toEqual([update]);

    // The connection dropped: the channel goes, a new one opens after the pause, with the token again.
    channels[0].status("CHANNEL_ERROR");
    expect(channels[0].removed).toBe(true);
    channels[0].bindings[0].emit(update); // a late event of the dead channel is ignored
    expect(events).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(channels).toHaveLength(2);
    expect(tokens).toEqual(["jwt-1", "jwt-1"]);
    channels[1].bindings[0].emit(update);
    expect(events).toHaveLength(2);

    close();
    expect(channels[1].removed).toBe(true);
    channels[1].status("TIMED_OUT");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(channels).toHaveLength(2);
  });

  it("keeps its channel when the token is refreshed, and reports every join", async () => {
    const { client, channels, tokens } = fakeFeed();
    const joins: number[] = [];
    const feed = openChangeFeed(client, {
      table: "messages",
      token: "jwt-1",
      onChange: () => {},
      onJoin: () => joins.push(channels.length),
      log: () => {},
    });
    channels[0].status("SUBSCRIBED");
    feed.setToken("jwt-2");
    feed.setToken("jwt-2");
    expect(tokens).toEqual(["jwt-1", "jwt-2"]);
    expect(channels).toHaveLength(1);
    expect(channels[0].removed).toBe(false);

    // A rejoin of the same channel after a reconnect, then a new channel after a failure: each join is reported.
    channels[0].status("SUBSCRIBED");
    channels[0].status("CHANNEL_ERROR");
    await vi.advanceTimersByTimeAsync(1000);
    expect(tokens.at(-1)).toBe("jwt-2"); // the reopened channel joins with the newest token
    channels[1].status("SUBSCRIBED");
    expect(joins).toEqual([1, 1, 2]);
    feed.close();
  });

  it("as a hook, hands a new token to the open channel instead of joining again", () => {
    const { client, channels, tokens } = fakeFeed();
    const { rerender, unmount } = renderHook(
      ({ token }: { token: string | null }) =>
        useChangeFeed(client, { enabled: true, table: "messages", token, onChange: () => {} }),
      { initialProps: { token: "jwt-1" as string | null } },
    );
    rerender({ token: "jwt-2" });
    expect(channels).toHaveLength(1);
    expect(tokens).toEqual(["jwt-1", "jwt-2"]);
    unmount();
    expect(channels[0].removed).toBe(true);
  });

  it("turns feed events into the read side's rows and removed ids", () => {
    expect(feedEventToRemote({ eventType: "INSERT", new: { id: "a", name: "n" }, old: {} })).toEqual({
      rows: [{ id: "a", name: "n" }],
      removed: [],
    });
    expect(feedEventToRemote({ eventType: "DELETE", new: {}, old: { id: "a" } })).toEqual({ rows: [], removed: ["a"] });
  });
});
