import "./testing/timeZone";
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toggleComplete } from "../planner/operations";
import { makeTask } from "./testing/tasks";
import type { Row } from "./client";
import { formatTime } from "./clock";
import { planCollections } from "./collections";
import { catchUpStart, catchUpTake, useCollectionsFeed } from "./collectionsFeed";
import { taskToRow, tripToRow } from "./mappers";
import type { Task } from "./tasks";
import { FakeClient, drain } from "./testing/fakeClient";
import { fakeFeed } from "./testing/fakeFeed";
import { useCollections } from "./useCollections";

const U = "user-1";
const DAY = "2026-03-05";

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

/** A stored row as the backend keeps it, with its field times. */
const stored = (task: Task, times: Record<string, string> = {}, extra: Row = {}): Row => ({
  ...taskToRow(task, U),
  created_at: task.id,
  change_times: times,
  ...extra,
});

function mount(fake: FakeClient, loaded: Task[]) {
  const feed = fakeFeed();
  const hook = renderHook(
    ({ ready }: { ready: boolean }) => {
      const store = useCollections(planCollections, { client: fake, userId: U, loaded: ready });
      useCollectionsFeed(planCollections, store, {
        feedClient: feed.client,
        client: fake,
        userId: U,
        token: "jwt",
        loaded: ready,
        log: () => {},
      });
      return store;
    },
    { initialProps: { ready: false } },
  );
  act(() => hook.result.current.applyLoaded({ tasks: loaded, trips: [], events: [], books: [], transactions: [] }));
  hook.rerender({ ready: true });
  return { ...hook, feed };
}

const names = (tasks: Task[]) => tasks.map((t) => t.name);
const writes = (fake: FakeClient) =>
  fake
    .changeBatches()
    .flat()
    .map(({ kind, id, values, value }) => ({ kind, id, values, value }));

describe("the collections' feed", () => {
  it("lays other writers' changes under pending local edits, per field the newest, and writes none of them back", async () => {
    const milk = makeTask({ name: "milk", category: "Grocery", startDate: DAY });
    const eggs = makeTask({ name: "eggs", category: "Grocery", startDate: DAY });
    const bread = makeTask({ name: "bread", category: "Grocery", startDate: DAY });
    const fake = new FakeClient({ tasks: [milk, eggs, bread].map((t) => stored(t)) });
    const { result, feed } = mount(fake, [milk, eggs, bread]);
    await act(drain);

    // One channel for every collection, each binding filtered to the user's own rows.
    expect(feed.channels).toHaveLength(1);
    expect(feed.channels[0].bindings.map((b) => [b.table, b.filter])).toEqual(
      ["tasks", "trips", "events", "books", "transactions"].map((t) => [t, `user_id=eq.${U}`]),
    );
    act(() => feed.channels[0].status("SUBSCRIBED"));
    await act(drain);
    expect(fake.requests.filter((r) => r.method !== "select")).toEqual([]);

    // Local edits, unanswered: milk ticked, eggs and bread renamed.
    fake.hold = true;
    act(() =>
      result.current.set.tasks((list) =>
        toggleComplete(list, milk.id, DAY).map((t) =>
          t.id === eggs.id ? { ...t, name: "brown eggs" } : t.id === bread.id ? { ...t, name: "rye" } : t,
        ),
      ),
    );
    await act(drain);
    const older = formatTime({ ms: Date.now() - 60_000, n: 0 }, "other");
    const newer = formatTime({ ms: Date.now() + 5_000, n: 0 }, "other");
    const remote = [
      // A recipient's tick of another day and a note, made before the user's edits arrived.
      stored(
        milk,
        { "completed_dates:2026-03-04": older },
        { completed_dates: ["2026-03-04"], completed_by: { "2026-03-04": "friend" }, tag: "2 litres" },
      ),
      stored(eggs, { name: older }, { name: "white eggs" }),
      stored(bread, { name: newer }, { name: "sourdough" }),
    ];
    // The backend holds what the others wrote.
    fake.tables.tasks = remote.map((r) => ({ ...r }));
    act(() => {
      for (const row of remote) feed.emit("tasks", "UPDATE", row);
      feed.emit("tasks", "INSERT", stored(makeTask({ id: "butter-id", name: "butter", category: "Grocery" })));
      feed.emit("trips", "INSERT", {
        ...tripToRow({ id: "trip-1", name: "Lisbon", startDate: DAY }, U),
        change_times: {},
      });
    });
    await act(() => vi.advanceTimersByTimeAsync(20));
    const byName = Object.fromEntries(result.current.lists.tasks.map((t) => [t.id, t]));
    expect(byName[milk.id]).toMatchObject({
      completedDates: ["2026-03-04", DAY],
      tag: "2 litres",
      completedBy: { "2026-03-04": "friend" },
    });
    expect(byName[eggs.id].name).toBe("brown eggs"); // the local rename is newer
    expect(byName[bread.id].name).toBe("sourdough"); // the other writer's is newer
    expect(names(result.current.lists.tasks)).toContain("butter");
    expect(result.current.lists.trips).toEqual([{ id: "trip-1", name: "Lisbon", startDate: DAY }]);

    fake.hold = false;
    while (fake.held.length) {
      fake.release(0);
      await act(drain);
    }
    await act(() => result.current.flush());
    // Only the user's own edits went out; nothing the feed brought was written back.
    expect(writes(fake)).toEqual([
      { kind: "date_add", id: milk.id, values: undefined, value: DAY },
      { kind: "update", id: eggs.id, values: { name: "brown eggs" }, value: undefined },
      { kind: "update", id: bread.id, values: { name: "rye" }, value: undefined },
    ]);
    expect(fake.rows("tasks").map((r) => r.name)).toEqual(["milk", "brown eggs", "sourdough"]);

    // A delete by a recipient leaves the list, and nothing removes or re-adds it here.
    act(() => feed.emit("tasks", "DELETE", { id: "butter-id" }));
    await act(() => vi.advanceTimersByTimeAsync(20));
    expect(names(result.current.lists.tasks)).not.toContain("butter");
    await act(() => result.current.flush());
    expect(writes(fake)).toHaveLength(3);
  });

  it("after a rejoin reads what was missed, keeping what changed here or on the feed meanwhile", async () => {
    const [a, b, c] = ["a", "b", "c"].map((name) => makeTask({ name, category: "Grocery", startDate: DAY }));
    const fake = new FakeClient({ tasks: [a, b, c].map((t) => stored(t)) });
    const { result, feed } = mount(fake, [a, b, c]);
    await act(drain);
    act(() => feed.channels[0].status("SUBSCRIBED"));
    await act(drain);
    const reads = () => fake.sent("tasks", "select").length;
    expect(reads()).toBe(1); // the first join reads too: the first load may be older than it

    // The connection drops; meanwhile others delete b, add d and rename c, and the user adds e.
    act(() => feed.channels[0].status("CHANNEL_ERROR"));
    fake.tables.tasks = fake.rows("tasks").filter((r) => r.id !== b.id);
    fake.rows("tasks").push(stored(makeTask({ id: "d-id", name: "d" })));
    fake.rows("tasks").find((r) => r.id === c.id)!.name = "c renamed";
    fake.hold = true;
    act(() => result.current.set.tasks((list) => [...list, makeTask({ id: "e-id", name: "e" })]));
    await act(drain);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(feed.channels).toHaveLength(2);
    act(() => feed.channels[1].status("SUBSCRIBED"));
    await act(drain);
    // While the read is out, the feed brings a newer c, and the read answers before it is shown.
    const read = fake.held.findIndex((h) => h.request.table === "tasks" && h.request.method === "select");
    expect(read).toBeGreaterThanOrEqual(0);
    await act(async () => {
      feed.emit("tasks", "UPDATE", stored(c, {}, { name: "c from the feed" }));
      fake.release(read);
      await drain();
    });
    await act(() => vi.advanceTimersByTimeAsync(20));
    expect(names(result.current.lists.tasks)).toEqual(["a", "c from the feed", "e", "d"]);

    fake.hold = false;
    while (fake.held.length) {
      fake.release(0);
      await act(drain);
    }
    await act(() => result.current.flush());
    expect(writes(fake).map((w) => [w.kind, w.id])).toEqual([["insert", "e-id"]]);
  });

  it("a read after joining that fails is tried again until it answers", async () => {
    const a = makeTask({ name: "a" });
    const fake = new FakeClient({ tasks: [stored(a)] });
    const { result, feed } = mount(fake, [a]);
    await act(drain);
    fake.rows("tasks").push(stored(makeTask({ id: "b-id", name: "b" })));
    let failing = 2;
    fake.script = (r) =>
      r.table === "tasks" && r.method === "select" && failing-- > 0 ? { error: { message: "down" } } : undefined;
    act(() => feed.channels[0].status("SUBSCRIBED"));
    await act(drain);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(names(result.current.lists.tasks)).toEqual(["a"]);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(names(result.current.lists.tasks)).toEqual(["a", "b"]);
    expect(fake.sent("tasks", "select")).toHaveLength(3);
  });
});

describe("what a read after joining may tell", () => {
  const rec = (id: string) => ({ id });
  const row = (id: string): Row => ({ id });
  it.each([
    {
      why: "a row unchanged since the read began is taken",
      shown: ["x"],
      now: "same",
      read: ["x"],
      rows: ["x"],
      removed: [],
    },
    {
      why: "a row changed here or by the feed meanwhile is newer than the read",
      shown: ["x"],
      now: "changed",
      read: ["x"],
      rows: [],
      removed: [],
    },
    {
      why: "a row added here meanwhile is newer than the read",
      shown: [],
      now: ["x"],
      read: ["x"],
      rows: [],
      removed: [],
    },
    { why: "a row never shown is new", shown: [], now: [], read: ["x"], rows: ["x"], removed: [] },
    {
      why: "a row being deleted here when the read began stays deleted",
      shown: [],
      now: [],
      pending: ["x"],
      read: ["x"],
      rows: [],
      removed: [],
    },
    {
      why: "a settled row the read lacks was removed elsewhere",
      shown: ["x"],
      now: "same",
      read: [],
      rows: [],
      removed: ["x"],
    },
    {
      why: "a row not yet stored when the read began is kept",
      shown: ["x"],
      now: "same",
      pending: ["x"],
      read: [],
      rows: [],
      removed: [],
    },
    {
      why: "a row with a change on its way is kept",
      shown: ["x"],
      now: "same",
      pendingNow: ["x"],
      read: [],
      rows: [],
      removed: [],
    },
    { why: "a row changed meanwhile is kept", shown: ["x"], now: "changed", read: [], rows: [], removed: [] },
    {
      why: "a row the feed brought meanwhile, not yet shown, is newer than the read",
      shown: ["x"],
      now: "same",
      fed: ["x"],
      read: ["x"],
      rows: [],
      removed: [],
    },
    {
      why: "a row the feed brought meanwhile is kept",
      shown: ["x"],
      now: "same",
      fed: ["x"],
      read: [],
      rows: [],
      removed: [],
    },
  ])("$why", ({ shown, now, pending = [], pendingNow = [], fed = [], read, rows, removed }) => {
    const start = catchUpStart(shown.map(rec), new Set(pending));
    const current =
      now === "same" ? [...start.shown.values()] : now === "changed" ? shown.map(rec) : (now as string[]).map(rec);
    const take = catchUpTake(start, current, new Set(pendingNow), read.map(row), new Set(fed));
    expect({ rows: take.rows.map((r) => r.id), removed: take.removed }).toEqual({ rows, removed });
  });
});
