import "../planner/testTimeZone";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toggleComplete, deleteTask } from "../planner/operations";
import type { Task } from "../planner/tasks";
import { makeTask } from "../planner/testTasks";
import { FakeClient, drain } from "./fakeClient";
import { rowToTask, taskToRow } from "./mappers";
import { CollectionSync } from "./sync";

const U = "user-1";
const DAY = "2026-03-07";

function setup(loaded: Task[] | null, serverRows = (loaded ?? []).map((t) => taskToRow(t, U))) {
  const fake = new FakeClient({ tasks: serverRows });
  const logs: [string, unknown][] = [];
  const sync = new CollectionSync<Task>({
    table: "tasks",
    client: fake,
    userId: U,
    toRow: taskToRow,
    loaded,
    log: (message, error) => logs.push([message, error]),
  });
  sync.update(loaded ?? []);
  return { fake, sync, logs, server: () => fake.rows("tasks") };
}

const serverTask = (fake: FakeClient, id: string) => {
  const row = fake.rows("tasks").find((r) => r.id === id);
  return row ? rowToTask(row) : undefined;
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("collection sync", () => {
  it("writes nothing after the first load, nor for records that did not change", async () => {
    const tasks = [makeTask(), makeTask()];
    const { fake, sync } = setup(tasks);
    sync.update(tasks);
    sync.update(tasks.map((t) => ({ ...t, progress: { ...t.progress } }))); // equal copies
    await drain();
    expect(fake.requests).toEqual([]);
  });

  it("a change of one task writes exactly that row, without completed_by", async () => {
    const tasks = [makeTask(), makeTask(), makeTask()];
    const { fake, sync } = setup(tasks);
    // Another writer's completion and a share recipient's task, unknown to this list.
    fake.rows("tasks")[0].completed_by = { [DAY]: "friend" };
    fake.rows("tasks").push({ ...taskToRow(makeTask(), U), id: "from-recipient" });
    sync.update(toggleComplete(tasks, tasks[2].id, DAY));
    await drain();
    const [upsert] = fake.sent("tasks", "upsert");
    expect(fake.requests).toHaveLength(1);
    expect(upsert.options).toEqual({ onConflict: "id" });
    expect((upsert.values as unknown[]).length).toBe(1);
    expect(upsert.values).toEqual([expect.not.objectContaining({ completed_by: expect.anything() })]);
    expect(serverTask(fake, tasks[2].id)?.completedDates).toEqual([DAY]);
    expect(serverTask(fake, tasks[0].id)?.completedBy).toEqual({ [DAY]: "friend" });
    expect(serverTask(fake, "from-recipient")).toBeDefined();
  });

  it("deleting a task removes exactly its row, scoped to the user", async () => {
    const tasks = [makeTask(), makeTask()];
    const { fake, sync } = setup(tasks);
    sync.update(deleteTask(tasks, tasks[0].id));
    await drain();
    expect(fake.requests).toHaveLength(1);
    expect(fake.sent("tasks", "delete")[0].filters).toEqual([
      { column: "user_id", op: "eq", value: U },
      { column: "id", op: "in", value: [tasks[0].id] },
    ]);
    expect(fake.rows("tasks").map((r) => r.id)).toEqual([tasks[1].id]);
  });

  it("check then uncheck with the first write delayed ends unchecked, one write at a time", async () => {
    const tasks = [makeTask()];
    const { fake, sync } = setup(tasks);
    fake.hold = true;
    const checked = toggleComplete(tasks, tasks[0].id, DAY);
    sync.update(checked);
    sync.update(toggleComplete(checked, tasks[0].id, DAY));
    await drain();
    expect(fake.held).toHaveLength(1);
    fake.release();
    await drain();
    expect(fake.held).toHaveLength(1); // the uncheck goes only after the check answered
    fake.release();
    await drain();
    expect(fake.maxInFlight).toBe(1);
    expect(serverTask(fake, tasks[0].id)?.completedDates).toEqual([]);
  });

  it("add then delete with the insert delayed ends with no row", async () => {
    const { fake, sync } = setup([]);
    fake.hold = true;
    const added = makeTask();
    sync.update([added]);
    sync.update([]);
    await drain();
    fake.release();
    await drain();
    expect(fake.held.map((h) => h.request.method)).toEqual(["delete"]);
    fake.release();
    await drain();
    expect(fake.rows("tasks")).toEqual([]);
    expect(fake.maxInFlight).toBe(1);
  });

  it("changes made while a write is in flight are coalesced into one next write", async () => {
    const tasks = [makeTask(), makeTask()];
    const { fake, sync } = setup(tasks);
    fake.hold = true;
    let list = toggleComplete(tasks, tasks[0].id, DAY);
    sync.update(list);
    for (const day of ["2026-03-08", "2026-03-09"]) {
      list = toggleComplete(list, tasks[1].id, day);
      sync.update(list);
    }
    await drain();
    fake.release();
    await drain();
    expect((fake.held[0].request.values as unknown[]).length).toBe(1);
    fake.release();
    await drain();
    expect(fake.sent("tasks", "upsert")).toHaveLength(2);
    expect(serverTask(fake, tasks[1].id)?.completedDates).toEqual(["2026-03-08", "2026-03-09"]);
  });

  it.each([
    ["upsert", (t: Task[]) => toggleComplete(t, t[0].id, DAY)],
    ["delete", (t: Task[]) => deleteTask(t, t[0].id)],
  ] as const)("a failed %s is logged, re-sent with back-off and lands", async (method, change) => {
    const tasks = [makeTask()];
    const { fake, sync, logs } = setup(tasks);
    let failures = 2;
    fake.script = (r) => (r.method === method && failures-- > 0 ? { error: { message: "offline" } } : undefined);
    const next = change(tasks);
    sync.update(next);
    await drain();
    expect(logs).toEqual([[`tasks sync (${method}) failed:`, { message: "offline" }]]);
    await vi.advanceTimersByTimeAsync(999);
    expect(fake.sent("tasks", method)).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1); // 1 s after the first failure
    expect(fake.sent("tasks", method)).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(2000); // 2 s after the second
    expect(fake.sent("tasks", method)).toHaveLength(3);
    expect(fake.rows("tasks").map(rowToTask)).toEqual(next.map((t) => ({ ...t, completedBy: {} })));
    expect(sync.hasPending()).toBe(false);
  });

  it("the delete runs even when the upsert of the same pass failed", async () => {
    const tasks = [makeTask(), makeTask()];
    const { fake, sync } = setup(tasks);
    fake.script = (r) => (r.method === "upsert" ? { error: { message: "no" } } : undefined);
    sync.update(deleteTask(toggleComplete(tasks, tasks[0].id, DAY), tasks[1].id));
    await drain();
    expect(fake.requests.map((r) => r.method)).toEqual(["upsert", "delete"]);
    expect(fake.rows("tasks").map((r) => r.id)).toEqual([tasks[0].id]);
  });

  it("a record removed after an upsert whose answer was lost is deleted too", async () => {
    const { fake, sync } = setup([]);
    const added = makeTask();
    fake.script = (r) => (r.method === "upsert" ? { error: { message: "timeout" }, applyAnyway: true } : undefined);
    sync.update([added]);
    await drain();
    expect(fake.rows("tasks")).toHaveLength(1); // stored although the answer failed
    fake.script = () => undefined;
    sync.update([]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.rows("tasks")).toEqual([]);
  });

  it("one row the server refuses does not hold back the others", async () => {
    const tasks = [makeTask(), makeTask(), makeTask(), makeTask()];
    const { fake, sync } = setup(tasks);
    const bad = tasks[1].id;
    fake.script = (r) =>
      r.method === "upsert" && (r.values as { id: string }[]).some((v) => v.id === bad) ? { error: { code: "22P02" } } : undefined;
    let list = tasks;
    for (const t of tasks) list = toggleComplete(list, t.id, DAY);
    sync.update(list);
    await vi.advanceTimersByTimeAsync(10_000);
    for (const t of tasks) expect(serverTask(fake, t.id)?.completedDates).toEqual(t.id === bad ? [] : [DAY]);
    expect(sync.hasPending()).toBe(true);
  });

  it("500 deletes go in chunks of at most 100", async () => {
    const tasks = Array.from({ length: 500 }, () => makeTask());
    const { fake, sync } = setup(tasks);
    sync.update([]);
    await drain(200);
    const deletes = fake.sent("tasks", "delete");
    expect(deletes.map((d) => (d.filters[1].value as unknown[]).length)).toEqual([100, 100, 100, 100, 100]);
    expect(new Set(deletes.flatMap((d) => d.filters[1].value as string[])).size).toBe(500);
    expect(fake.rows("tasks")).toEqual([]);
    expect(fake.maxInFlight).toBe(1);
  });

  it("after a failed first read, nothing the list never held is deleted or overwritten", async () => {
    const stored = [makeTask(), makeTask()];
    const { fake, sync } = setup(null, stored.map((t) => taskToRow(t, U)));
    const added = makeTask();
    sync.update([added]);
    await drain();
    sync.update([]);
    await drain();
    expect(fake.requests.map((r) => [r.method, r.method === "delete" ? r.filters[1].value : (r.values as Row[]).map((v) => v.id)])).toEqual([
      ["upsert", [added.id]],
      ["delete", [added.id]],
    ]);
    expect(fake.rows("tasks").map((r) => r.id)).toEqual(stored.map((t) => t.id));
  });

  it("flush resolves once every pending write has landed", async () => {
    const tasks = [makeTask()];
    const { fake, sync } = setup(tasks);
    await expect(sync.flush()).resolves.toBe(true);
    fake.hold = true;
    sync.update(toggleComplete(tasks, tasks[0].id, DAY));
    let landed: boolean | null = null;
    void sync.flush().then((v) => (landed = v));
    await drain();
    expect(landed).toBeNull();
    fake.release();
    await drain();
    expect(landed).toBe(true);
  });

  it("flush re-sends a failed write at once instead of waiting out the back-off", async () => {
    const tasks = [makeTask()];
    const { fake, sync } = setup(tasks);
    let fail = true;
    fake.script = () => (fail ? { error: { message: "offline" } } : undefined);
    sync.update(toggleComplete(tasks, tasks[0].id, DAY));
    await drain();
    fail = false;
    const landed = sync.flush();
    await drain();
    await expect(landed).resolves.toBe(true);
    expect(fake.sent("tasks", "upsert")).toHaveLength(2);
  });

  it("flush with a time limit gives up while the server keeps failing", async () => {
    const tasks = [makeTask()];
    const { fake, sync } = setup(tasks);
    fake.script = () => ({ error: { message: "offline" } });
    sync.update(toggleComplete(tasks, tasks[0].id, DAY));
    const landed = sync.flush(5000);
    await vi.advanceTimersByTimeAsync(5000);
    await expect(landed).resolves.toBe(false);
    sync.dispose();
    const sent = fake.requests.length;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(fake.requests.length).toBe(sent); // no re-sends after dispose
  });

  it("logs through console.error by default", async () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const fake = new FakeClient();
    fake.script = () => ({ error: { message: "boom" } });
    const sync = new CollectionSync<Task>({ table: "tasks", client: fake, userId: U, toRow: taskToRow, loaded: [] });
    sync.update([makeTask()]);
    await drain();
    expect(spy).toHaveBeenCalledWith("tasks sync (upsert) failed:", { message: "boom" });
    sync.dispose();
    spy.mockRestore();
  });
});

type Row = Record<string, unknown>;
