import { describe, expect, it } from "vitest";
import { applyFeedEvent, formatRelativeTime, LIST_LIMIT, mergeNewest, type NotificationRow } from "./records";

const now = Date.parse("2026-12-16T12:00:00Z");
const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();

describe("formatRelativeTime", () => {
  it.each([
    [59, "just now"],
    [61, "1m ago"],
    [59 * 60, "59m ago"],
    [60 * 60, "1h ago"],
    [23 * 3600 + 59 * 60, "23h ago"],
    [24 * 3600, "1d ago"],
    [6 * 86400 + 23 * 3600, "6d ago"],
    [-3600, "just now"],
  ])("%i seconds old reads %s", (seconds, text) => {
    expect(formatRelativeTime(ago(seconds), now)).toBe(text);
  });

  it("from seven days on, the short date", () => {
    const stamp = ago(7 * 86400);
    expect(formatRelativeTime(stamp, now)).toBe(
      new Date(stamp).toLocaleDateString(undefined, { month: "short", day: "numeric" }),
    );
  });
});

const row = (id: string, read = false): NotificationRow => ({
  id,
  user_id: "u",
  title: id,
  body: "",
  read,
  created_at: ago(0),
});

describe("applyFeedEvent", () => {
  const list = [row("b"), row("a", true)];
  it("puts a new row on top and keeps the newest 30", () => {
    const full = Array.from({ length: LIST_LIMIT }, (_, i) => row(`r${i}`));
    const next = applyFeedEvent(full, { eventType: "INSERT", new: { ...row("new") }, old: {} });
    expect(next).toHaveLength(LIST_LIMIT);
    expect(next[0].id).toBe("new");
    expect(next.at(-1)!.id).toBe("r28");
  });
  it("replaces a changed row in place, never making a read row unread", () => {
    expect(applyFeedEvent(list, { eventType: "UPDATE", new: { ...row("b", true), title: "B" }, old: {} })).toEqual([
      { ...row("b", true), title: "B" },
      row("a", true),
    ]);
    expect(applyFeedEvent(list, { eventType: "UPDATE", new: { ...row("a", false) }, old: {} })[1].read).toBe(true);
  });
  it("drops a removed row, ignores a repeated insert and rows without an id", () => {
    expect(applyFeedEvent(list, { eventType: "DELETE", new: {}, old: { id: "b" } }).map((r) => r.id)).toEqual(["a"]);
    expect(applyFeedEvent(list, { eventType: "INSERT", new: { ...row("b") }, old: {} })).toHaveLength(2);
    expect(applyFeedEvent(list, { eventType: "INSERT", new: { title: "x" }, old: {} })).toEqual(list);
  });
});

describe("mergeNewest", () => {
  it("lays a fresh read over the list: one row per id, newest first, read stays read, at most 30", () => {
    const at = (id: string, seconds: number, read = false) => ({ ...row(id, read), created_at: ago(seconds) });
    const shown = [at("b", 20), at("a", 30, true)];
    const merged = mergeNewest(shown, [at("c", 10), at("a", 30), at("b", 20)]);
    expect(merged.map((r) => [r.id, r.read])).toEqual([
      ["c", false],
      ["b", false],
      ["a", true],
    ]);
    const many = Array.from({ length: LIST_LIMIT }, (_, i) => at(`r${i}`, 100 + i));
    expect(
      mergeNewest(many, [at("new", 1)])
        .map((r) => r.id)
        .slice(0, 2),
    ).toEqual(["new", "r0"]);
    expect(mergeNewest(many, [at("new", 1)])).toHaveLength(LIST_LIMIT);
  });
});
