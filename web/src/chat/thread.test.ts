import { describe, expect, it } from "vitest";
import type { FeedEvent } from "../store/changeFeed";
import type { Message } from "./records";
import {
  applyFeedEvent,
  attachmentLook,
  attachmentPath,
  canEditMessage,
  listInviteSummary,
  mergeLoaded,
  startsRun,
} from "./thread";

const t0 = Date.parse("2026-12-16T10:00:00.000Z");
const msg = (id: string, sender: string, atMs: number, extra: Partial<Message> = {}): Message => ({
  id,
  conversation_id: "c",
  sender_id: sender,
  body: id,
  kind: "text",
  list_invite_id: null,
  attachment_url: null,
  sticker_id: null,
  created_at: new Date(t0 + atMs).toISOString(),
  edited_at: null,
  ...extra,
});

describe("runs", () => {
  it.each([
    [299_999, false],
    [300_000, false],
    [300_001, true],
  ])("a message %i ms after the same sender's starts a run: %s", (gap, starts) => {
    const list = [msg("a", "u", 0), msg("b", "u", gap)];
    expect(startsRun(list, 0)).toBe(true);
    expect(startsRun(list, 1)).toBe(starts);
  });

  it("another sender between two of mine breaks the run", () => {
    const list = [msg("a", "me", 0), msg("b", "you", 1), msg("c", "me", 2)];
    expect(list.map((_, i) => startsRun(list, i))).toEqual([true, true, true]);
  });

  it("only one's own text messages, not being edited, can be edited", () => {
    expect(canEditMessage(msg("a", "me", 0), "me", null)).toBe(true);
    expect(canEditMessage(msg("a", "me", 0), "me", "a")).toBe(false);
    expect(canEditMessage(msg("a", "you", 0), "me", null)).toBe(false);
    for (const kind of ["sticker", "attachment", "list_invite"])
      expect(canEditMessage(msg("a", "me", 0, { kind }), "me", null)).toBe(false);
  });
});

describe("attachment paths", () => {
  it("replaces each character outside the safe set by one underscore and keeps the name whole otherwise", () => {
    expect(attachmentPath("c1", "u1", "My café photo.JPG", 1700000000000)).toBe(
      "c1/u1/1700000000000-My_caf__photo.JPG",
    );
    expect(attachmentPath("c1", "u1", "\u{1F525}.png", 1)).toBe("c1/u1/1-_.png");
  });

  it("shortens a long name's stem to 200 characters, never its extension", () => {
    const path = attachmentPath("c", "u", "a".repeat(300) + ".pdf", 5);
    const name = path.slice("c/u/5-".length);
    expect(name).toHaveLength(200);
    expect(name.endsWith("a.pdf")).toBe(true);
    expect(attachmentPath("c", "u", "b".repeat(200), 5)).toBe("c/u/5-" + "b".repeat(200));
  });

  it("shows pictures and files only from our own attachments storage", () => {
    const prefix = "https://vantry.test/storage/v1/object/public/";
    const own = prefix + "chat-attachments/c/u/1-x";
    expect(attachmentLook(own + ".JPG", prefix)).toBe("picture");
    expect(attachmentLook(own + ".pdf", prefix)).toBe("file");
    expect(attachmentLook("https://elsewhere.test/x.png", prefix)).toBe("text");
    expect(attachmentLook(prefix + "avatars/u/x.png", prefix)).toBe("text");
    expect(attachmentLook("javascript:alert(1)//x.png", prefix)).toBe("text");
    expect(attachmentLook(null, prefix)).toBe("text");
  });

  it("summarises a list invite by kind and permission", () => {
    expect(listInviteSummary("Workout", "edit")).toBe('Shared "Workout" (can edit)');
    expect(listInviteSummary("Food", "view")).toBe('Shared "Food" (can check off)');
  });
});

describe("loads and feed events", () => {
  const event = (eventType: FeedEvent["eventType"], row: Partial<Message> & { id: string }): FeedEvent =>
    eventType === "DELETE" ? { eventType, new: {}, old: row } : { eventType, new: row, old: {} };

  it("applies inserts once, updates in place and deletes", () => {
    let list: readonly Message[] = [msg("a", "u", 0)];
    list = applyFeedEvent(list, event("INSERT", msg("a", "u", 0)));
    expect(list).toHaveLength(1);
    list = applyFeedEvent(list, event("INSERT", msg("b", "u", 1)));
    list = applyFeedEvent(list, event("UPDATE", { ...msg("a", "u", 0), body: "edited" }));
    list = applyFeedEvent(list, event("UPDATE", msg("zz", "u", 5)));
    expect(list.map((m) => [m.id, m.body])).toEqual([
      ["a", "edited"],
      ["b", "b"],
    ]);
    expect(applyFeedEvent(list, event("DELETE", { id: "a" })).map((m) => m.id)).toEqual(["b"]);
    expect(applyFeedEvent(list, { eventType: "INSERT", new: {}, old: {} })).toBe(list);
  });

  it("merges a late first load with what the feed brought meanwhile, by id and time", () => {
    const loaded = [msg("a", "u", 0), msg("b", "u", 10), msg("gone", "u", 5)];
    const received = [
      msg("c", "v", 20),
      { ...msg("b", "u", 10), body: "newer", edited_at: new Date(t0 + 30).toISOString() },
    ];
    const merged = mergeLoaded(loaded, received, new Set(["gone"]));
    expect(merged.map((m) => [m.id, m.body])).toEqual([
      ["a", "a"],
      ["b", "newer"],
      ["c", "c"],
    ]);
    const stale = mergeLoaded(
      [{ ...msg("b", "u", 10), body: "loaded", edited_at: new Date(t0 + 60).toISOString() }],
      [msg("b", "u", 10)],
      new Set(),
    );
    expect(stale.map((m) => m.body)).toEqual(["loaded"]);
  });
});
