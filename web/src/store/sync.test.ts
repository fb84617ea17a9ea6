import "./testing/timeZone";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deleteTask, incrementTaskProgress, toggleComplete, updateTask } from "../planner/operations";
import type { Task } from "./tasks";
import { makeTask } from "./testing/tasks";
import type { Change } from "./changes";
import { FakeClient, drain } from "./testing/fakeClient";
import { readPending, replayPending } from "./journal";
import { rowToTask, taskToRow } from "./mappers";
import { sendOnLeave, setLeaveSender } from "./pageLeave";
import { CollectionSync } from "./sync";

const U = "user-1";
const DAY = "2026-03-07";
const DAY2 = "2026-03-08";

function device(fake: FakeClient, loaded: Task[] | null, options: { persist?: boolean; held?: boolean } = {}) {
  const logs: [string, unknown][] = [];
  const gone: string[] = [];
  const sync = new CollectionSync<Task>({
    table: "tasks",
    client: fake,
    userId: U,
    toRow: taskToRow,
    loaded,
    log: (message, error) => logs.push([message, error]),
    onGone: (ids) => gone.push(...ids),
    persist: options.persist ?? false,
    held: options.held,
  });
  sync.update(loaded ?? []);
  return { sync, logs, gone };
}

function setup(loaded: Task[] | null, options: { persist?: boolean; held?: boolean } = {}) {
  const fake = new FakeClient({ tasks: (loaded ?? []).map((t) => taskToRow(t, U)) });
  return { fake, ...device(fake, loaded, options) };
}

const serverTask = (fake: FakeClient, id: string) => {
  const row = fake.rows("tasks").find((r) => r.id === id);
  return row ? rowToTask(row) : undefined;
};
const kinds = (batch: Change[]) => batch.map((c) => c.kind);

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  setLeaveSender(null);
});

describe("collection sync", () => {
  it("writes nothing after the first load, nor for records that did not change", async () => {
    const tasks = [makeTask(), makeTask()];
    const { fake, sync } = setup(tasks);
    sync.update(tasks);
    sync.update(tasks.map((t) => ({ ...t, progress: { ...t.progress } }))); // equal copies
    await drain();
    expect(fake.requests).toEqual([]);
  });

  it("a check-off sends one request that changes one day of one row, and nothing else", async () => {
    const tasks = [makeTask(), makeTask(), makeTask()];
    const { fake, sync } = setup(tasks);
    // Another writer's completion and a share recipient's task, unknown to this list.
    fake.rows("tasks")[0].completed_by = { [DAY]: "friend" };
    fake.rows("tasks").push({ ...taskToRow(makeTask(), U), id: "from-recipient" });
    sync.update(toggleComplete(tasks, tasks[2].id, DAY));
    await drain();
    expect(fake.requests).toHaveLength(1);
    expect(fake.changeBatches()).toEqual([
      [
        expect.objectContaining({
          table: "tasks",
          id: tasks[2].id,
          kind: "date_add",
          column: "completed_dates",
          value: DAY,
        }),
      ],
    ]);
    expect(serverTask(fake, tasks[2].id)?.completedDates).toEqual([DAY]);
    expect(serverTask(fake, tasks[0].id)?.completedBy).toEqual({ [DAY]: "friend" });
    expect(serverTask(fake, "from-recipient")).toBeDefined();
  });

  it("an edit sends only the changed columns; a count sets one day; a delete removes exactly its row", async () => {
    const tasks = [makeTask({ targetCount: 3 }), makeTask()];
    const { fake, sync } = setup(tasks);
    let list = updateTask(tasks, tasks[0].id, { name: "renamed" });
    sync.update(list);
    await drain();
    list = incrementTaskProgress(list, tasks[0].id, DAY, 1);
    sync.update(list);
    await drain();
    sync.update(deleteTask(list, tasks[1].id));
    await drain();
    const batches = fake.changeBatches();
    expect(batches[0]).toEqual([expect.objectContaining({ kind: "update", values: { name: "renamed" } })]);
    expect(batches[1]).toEqual([
      expect.objectContaining({ kind: "count_set", column: "progress", key: DAY, value: 1 }),
    ]);
    expect(batches[2]).toEqual([expect.objectContaining({ kind: "delete", id: tasks[1].id })]);
    expect(fake.rows("tasks").map((r) => r.id)).toEqual([tasks[0].id]);
    expect(serverTask(fake, tasks[0].id)).toMatchObject({ name: "renamed", progress: { [DAY]: 1 } });
  });

  it("two devices with the same old list: both days ticked, a rename kept, a deleted task not brought back", async () => {
    const tasks = [makeTask(), makeTask()];
    const fake = new FakeClient({ tasks: tasks.map((t) => taskToRow(t, U)) });
    const a = device(fake, tasks);
    const b = device(fake, tasks);
    a.sync.update(
      updateTask(toggleComplete(deleteTask(tasks, tasks[1].id), tasks[0].id, DAY), tasks[0].id, { name: "by A" }),
    );
    await drain();
    b.sync.update(toggleComplete(toggleComplete(tasks, tasks[0].id, DAY2), tasks[1].id, DAY));
    await drain();
    expect(fake.rows("tasks")).toHaveLength(1);
    expect(serverTask(fake, tasks[0].id)).toMatchObject({ name: "by A", completedDates: [DAY, DAY2] });
    // B learns the row is gone and drops it; it is never inserted again.
    expect(b.gone).toEqual([tasks[1].id]);
    b.sync.update(toggleComplete(toggleComplete(tasks, tasks[0].id, DAY2), tasks[1].id, DAY));
    await drain();
    expect(fake.rows("tasks")).toHaveLength(1);
  });

  it("after a write whose answer was lost, changing the value back is sent and stored", async () => {
    const tasks = [makeTask({ name: "before" })];
    const { fake, sync } = setup(tasks);
    fake.hold = true;
    const renamed = updateTask(tasks, tasks[0].id, { name: "after" });
    sync.update(renamed);
    await drain();
    sync.update(tasks); // back to the loaded value
    fake.release(0, { error: new Error("connection reset"), applyAnyway: true });
    await drain();
    await vi.advanceTimersByTimeAsync(1000);
    while (fake.held.length) {
      fake.release(0);
      await drain();
    }
    expect(serverTask(fake, tasks[0].id)?.name).toBe("before");
    expect(sync.hasPending()).toBe(false);
  });

  it("check then uncheck with the first write held ends unchecked, one write at a time", async () => {
    const tasks = [makeTask()];
    const { fake, sync } = setup(tasks);
    fake.hold = true;
    const checked = toggleComplete(tasks, tasks[0].id, DAY);
    sync.update(checked);
    sync.update(toggleComplete(checked, tasks[0].id, DAY));
    await drain();
    expect(fake.held).toHaveLength(1);
    fake.release(0);
    await drain();
    expect(fake.maxInFlight).toBe(1);
    fake.release(0);
    await drain();
    expect(serverTask(fake, tasks[0].id)?.completedDates).toEqual([]);
    expect(fake.changeBatches().map(kinds)).toEqual([["date_add"], ["date_remove"]]);
  });

  it("add then delete with the insert held ends with no row; an add never stored is inserted", async () => {
    const { fake, sync } = setup([]);
    fake.hold = true;
    const task = makeTask();
    sync.update([task]);
    await drain();
    sync.update([]);
    fake.release(0);
    await drain();
    fake.release(0);
    await drain();
    expect(fake.changeBatches().map(kinds)).toEqual([["insert"], ["delete"]]);
    expect(fake.rows("tasks")).toEqual([]);
  });

  it("a failed write is logged, kept in order and re-sent with back-off under the same ids; flush skips the wait", async () => {
    const tasks = [makeTask()];
    const { fake, sync, logs } = setup(tasks);
    let failing = true;
    fake.script = () => (failing ? { error: new Error("offline") } : undefined);
    const added = makeTask();
    sync.update([...tasks, added]);
    await drain();
    sync.update([added]);
    await drain();
    expect(logs[0][0]).toBe("tasks sync failed:");
    await vi.advanceTimersByTimeAsync(1000);
    await drain();
    expect(fake.requests).toHaveLength(2);
    failing = false;
    const flushed = sync.flush();
    await drain();
    await expect(flushed).resolves.toBe(true);
    const batches = fake.changeBatches();
    expect(batches.map(kinds)).toEqual([["insert"], ["insert", "delete"], ["insert", "delete"]]);
    expect(batches[2].map((c) => c.change)).toEqual(batches[1].map((c) => c.change));
    expect(fake.rows("tasks").map((r) => r.id)).toEqual([added.id]);
  });

  it("one change the server refuses does not hold back the others", async () => {
    const tasks = [makeTask(), makeTask()];
    const { fake, sync, logs } = setup(tasks);
    const original = fake.rpc.bind(fake);
    fake.rpc = (fn, args) => {
      // The backend refuses the first task's change alone.
      const changes = (args.changes as Change[]).filter((c) => c.id !== tasks[0].id);
      const refused = (args.changes as Change[]).filter((c) => c.id === tasks[0].id);
      return original(fn, { changes }).then((r) => ({
        data: [
          ...(r.data as unknown[]),
          ...refused.map((c) => ({ change: c.change, status: "refused", error: "bad" })),
        ],
        error: null,
      }));
    };
    sync.update(updateTask(updateTask(tasks, tasks[0].id, { name: "x" }), tasks[1].id, { name: "y" }));
    await drain();
    expect(serverTask(fake, tasks[1].id)?.name).toBe("y");
    expect(sync.hasPending()).toBe(false);
    expect(logs.map(([m]) => m)).toEqual(["tasks sync (update) refused:"]);
  });

  it("500 deletes go in requests of at most 100", async () => {
    const tasks = Array.from({ length: 500 }, () => makeTask());
    const { fake, sync } = setup(tasks);
    sync.update([]);
    await drain(400);
    const batches = fake.changeBatches();
    expect(batches.map((b) => b.length)).toEqual([100, 100, 100, 100, 100]);
    expect(fake.rows("tasks")).toEqual([]);
  });

  it("after a failed first read, nothing the list never held is deleted or overwritten", async () => {
    const stored = [makeTask(), makeTask()];
    const fake = new FakeClient({ tasks: stored.map((t) => taskToRow(t, U)) });
    const { sync } = device(fake, null);
    const added = makeTask();
    sync.update([added]);
    await drain();
    expect(fake.changeBatches().map(kinds)).toEqual([["insert"]]);
    expect(fake.rows("tasks")).toHaveLength(3);
  });

  it("logs through console.error by default", async () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const fake = new FakeClient();
    fake.script = () => ({ error: new Error("down") });
    const sync = new CollectionSync<Task>({
      table: "tasks",
      client: fake,
      userId: U,
      toRow: taskToRow,
      loaded: [],
      persist: false,
    });
    sync.update([makeTask()]);
    await drain();
    expect(spy).toHaveBeenCalledWith("tasks sync failed:", expect.any(Error));
    sync.dispose();
    spy.mockRestore();
  });
});

describe("pending changes outlive the page", () => {
  it("are kept in storage until acknowledged, and replayed in order, once, at the next start", async () => {
    const tasks = [makeTask()];
    const { fake, sync } = setup(tasks, { persist: true });
    fake.script = () => ({ error: new Error("offline") });
    const added = makeTask();
    sync.update(toggleComplete([...tasks, added], tasks[0].id, DAY));
    await drain();
    expect(readPending(U)[0].changes.map((c) => c.kind)).toEqual(["date_add", "insert"]);
    sync.dispose(); // the page is gone

    fake.script = () => undefined;
    await expect(replayPending(fake, U)).resolves.toBe(true);
    expect(readPending(U)).toEqual([]);
    expect(serverTask(fake, tasks[0].id)?.completedDates).toEqual([DAY]);
    expect(serverTask(fake, added.id)).toBeDefined();
    // A second replay of the same batch (its answer lost) applies nothing twice.
    const [batch] = fake.changeBatches().slice(-1);
    fake.rows("tasks").find((r) => r.id === tasks[0].id)!.completed_dates = [];
    await fake.rpc("apply_changes", { changes: batch });
    expect(serverTask(fake, tasks[0].id)?.completedDates).toEqual([]);
  });

  it("a failed replay keeps what was not answered", async () => {
    const { fake, sync } = setup([makeTask()], { persist: true });
    fake.hold = true;
    sync.update([...fake.rows("tasks").map(rowToTask), makeTask()]);
    sync.dispose();
    fake.hold = false;
    fake.script = () => ({ error: new Error("offline") });
    const logs: unknown[] = [];
    await expect(replayPending(fake, U, (m) => logs.push(m))).resolves.toBe(false);
    expect(readPending(U)[0].changes.map((c) => c.kind)).toEqual(["insert"]);
  });

  it("leaving sends one batch with the write in flight, those queued behind it and those in back-off", async () => {
    const tasks = [makeTask(), makeTask()];
    const { fake, sync } = setup(tasks, { persist: true });
    const sent: Change[][] = [];
    setLeaveSender((changes) => (sent.push(changes), true));
    fake.hold = true;
    let list = toggleComplete(tasks, tasks[0].id, DAY);
    sync.update(list);
    await drain();
    list = deleteTask(list, tasks[1].id);
    sync.update(list);
    sendOnLeave();
    expect(sent).toHaveLength(1);
    expect(kinds(sent[0])).toEqual(["date_add", "delete"]);

    // In back-off: still everything.
    fake.release(0, { error: new Error("offline") });
    await drain();
    sendOnLeave();
    expect(kinds(sent[1])).toEqual(["date_add", "delete"]);
    sync.dispose();
  });
});

describe("changes held back land without undoing later edits", () => {
  const time = (ms: number, device = "a") => `${String(ms).padStart(15, "0")}-0000-${device}`;

  it("each edit's changes carry one time, later edits later ones", async () => {
    const tasks = [makeTask()];
    const { fake, sync } = setup(tasks);
    sync.update(updateTask(tasks, tasks[0].id, { name: "renamed" }));
    await drain();
    sync.update(toggleComplete(updateTask(tasks, tasks[0].id, { name: "renamed" }), tasks[0].id, DAY));
    await drain();
    const [[rename], [tick]] = fake.changeBatches();
    expect(rename.at).toMatch(/^\d{15}-\d{4}-[0-9a-z]+$/);
    expect(tick.at! > rename.at!).toBe(true);
  });

  it("a queued change is not laid over a remote row whose field changed later elsewhere", async () => {
    const tasks = [makeTask({ name: "old" })];
    const { fake, sync } = setup(tasks);
    fake.hold = true;
    sync.update(toggleComplete(updateTask(tasks, tasks[0].id, { name: "mine" }), tasks[0].id, DAY));
    await drain();
    const [rename, tick] = sync.pendingChanges();
    const remote = {
      ...taskToRow(tasks[0], U),
      name: "theirs",
      change_times: { name: time(Date.now() + 60_000, "b") },
    };
    const take = sync.takeRemote([remote], [], rowToTask);
    const shown = rowToTask(take.merged.get(tasks[0].id)!.row);
    expect(shown.name).toBe("theirs");
    expect(shown.completedDates).toEqual([DAY]);
    expect([rename.kind, tick.kind]).toEqual(["update", "date_add"]);
    sync.dispose();
  });

  it("a list handed over before a remote row was laid over it does not remove that row", async () => {
    const tasks = [makeTask({ name: "mine" })];
    const { fake, sync } = setup(tasks);
    const x = makeTask({ name: "x" });
    const y = makeTask({ name: "y" });
    const withX = [...tasks, sync.takeRemote([taskToRow(x, U)], [], rowToTask).merged.get(x.id)!.record];
    sync.takeRemote([taskToRow(y, U)], [], rowToTask);
    // The list shown with x only, handed over after y was taken (its effect ran late): y stays.
    sync.update(withX);
    sync.update([...withX, y]);
    await drain();
    expect(sync.pendingChanges()).toEqual([]);
    expect(fake.changeBatches()).toEqual([]);
    // Once a list holding it was handed over, removing it is the user's delete.
    sync.update(withX);
    expect(sync.pendingChanges().map((c) => [c.kind, c.id])).toEqual([["delete", y.id]]);
    sync.dispose();
  });

  it("a sync adopts what earlier pages left, oldest first, ahead of its own edits, under its own key", async () => {
    const tasks = [makeTask()];
    const left = (page: string, since: number, name: string): Change => {
      const c: Change = {
        change: crypto.randomUUID(),
        table: "tasks",
        id: tasks[0].id,
        kind: "update",
        values: { name },
        at: time(since),
      };
      localStorage.setItem(`vantry.pending.${U}.${page}.tasks`, JSON.stringify({ since, changes: [c] }));
      return c;
    };
    const second = left("page-b", 20, "second");
    const first = left("page-a", 10, "first");
    localStorage.setItem(`vantry.pending.${U}.page-a.profiles`, JSON.stringify({ since: 5, changes: [] }));
    const { fake, sync } = setup(tasks, { persist: true });
    fake.hold = true;
    sync.update(toggleComplete(tasks, tasks[0].id, DAY));
    await drain();
    expect(
      sync
        .pendingChanges()
        .map((c) => c.change)
        .slice(0, 2),
    ).toEqual([first.change, second.change]);
    expect(sync.pendingChanges()[2].kind).toBe("date_add");
    const keys = Object.keys(localStorage).filter((k) => k.endsWith(".tasks"));
    expect(keys).toHaveLength(1);
    expect(keys[0]).not.toMatch(/page-[ab]/);
    expect(localStorage.getItem(`vantry.pending.${U}.page-a.profiles`)).not.toBeNull();
    fake.hold = false;
    fake.release(0);
    await drain();
    expect(
      fake
        .changeBatches()[0]
        .map((c) => c.change)
        .slice(0, 2),
    ).toEqual([first.change, second.change]);
    sync.dispose();
  });

  it("a held sync keeps its edits in storage and sends them only once released", async () => {
    const { fake, sync } = setup(null, { persist: true, held: true });
    const added = makeTask();
    sync.update([added]);
    sync.update(toggleComplete([added], added.id, DAY));
    await drain();
    await expect(sync.flush()).resolves.toBe(false);
    expect(fake.changeBatches()).toEqual([]);
    expect(readPending(U)[0].changes.map((c) => c.kind)).toEqual(["insert", "date_add"]);
    sync.release();
    await drain();
    expect(serverTask(fake, added.id)?.completedDates).toEqual([DAY]);
    expect(readPending(U)).toEqual([]);
    sync.dispose();
  });

  it("an edit is never lost to a time a made-up row pushed far ahead: it goes out stamped again and lands", async () => {
    const madeUp = "999999999999999-9999-z";
    // The backend refuses what it cannot read, as it did before it timed such changes itself.
    const strict = (fake: FakeClient) =>
      (fake.refuse = (c) =>
        c.at !== undefined && !/^\d{15}-\d{4}-[0-9a-z]{1,36}$/.test(c.at)
          ? "a change time must be ms-counter-device"
          : undefined);
    const tasks = [makeTask({ name: "old" })];

    // A clock kept far ahead by an earlier page, and a row carrying such a time.
    localStorage.setItem("vantry.clock", madeUp);
    const kept = setup(tasks);
    strict(kept.fake);
    kept.sync.takeRemote([{ ...taskToRow(tasks[0], U), change_times: { name: madeUp } }], [], rowToTask);
    kept.sync.update(updateTask(tasks, tasks[0].id, { name: "renamed" }));
    await drain();
    expect(kept.logs).toEqual([]);
    expect(serverTask(kept.fake, tasks[0].id)?.name).toBe("renamed");
    expect(kept.sync.hasPending()).toBe(false);
    kept.sync.dispose();

    // Changes an earlier page left stamped by such a clock: adopted by the sync, or replayed at start.
    const left: Change = {
      change: crypto.randomUUID(),
      table: "tasks",
      id: tasks[0].id,
      kind: "update",
      values: { name: "left" },
      at: "1000000000000000-0000-x",
    };
    localStorage.setItem(`vantry.pending.${U}.page-a.tasks`, JSON.stringify({ since: 1, changes: [left] }));
    const adopted = setup(tasks, { persist: true });
    strict(adopted.fake);
    adopted.sync.update(toggleComplete(tasks, tasks[0].id, DAY));
    await drain();
    expect(adopted.logs).toEqual([]);
    expect(serverTask(adopted.fake, tasks[0].id)).toMatchObject({ name: "left", completedDates: [DAY] });
    adopted.sync.dispose();

    localStorage.setItem(
      `vantry.pending.${U}.page-b.tasks`,
      JSON.stringify({ since: 1, changes: [{ ...left, change: crypto.randomUUID() }] }),
    );
    const replayed = new FakeClient({ tasks: tasks.map((t) => taskToRow(t, U)) });
    strict(replayed);
    const logs: unknown[] = [];
    await expect(replayPending(replayed, U, (m, e) => logs.push([m, e]))).resolves.toBe(true);
    expect(logs).toEqual([]);
    expect(serverTask(replayed, tasks[0].id)?.name).toBe("left");
  });
});
