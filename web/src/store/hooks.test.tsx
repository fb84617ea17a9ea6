import "./testing/timeZone";
import { act, renderHook } from "@testing-library/react";
import { StrictMode, type ReactNode, useLayoutEffect, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toggleComplete } from "../planner/operations";
import type { Task } from "./tasks";
import { makeTask } from "./testing/tasks";
import { FakeClient, drain } from "./testing/fakeClient";
import { rowToTask, taskToRow } from "./mappers";
import { flushAll } from "./sync";
import { defaultProfileState } from "./profile";
import { useCollectionSync } from "./useCollectionSync";
import { useProfileSave } from "./useProfileSave";

const U = "user-1";
const strict = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe("useCollectionSync", () => {
  it("starts once loaded, writes each change, and writes nothing for the loaded list", async () => {
    const loaded = [makeTask(), makeTask()];
    const fake = new FakeClient({ tasks: loaded.map((t) => taskToRow(t, U)) });
    const { result, rerender } = renderHook(
      ({ ready, records }: { ready: boolean; records: Task[] }) =>
        useCollectionSync({
          table: "tasks",
          client: fake,
          userId: U,
          ready,
          loadedRecords: loaded,
          toRow: taskToRow,
          records,
        }),
      { initialProps: { ready: false, records: [] as Task[] }, wrapper: strict },
    );
    rerender({ ready: true, records: loaded });
    await act(drain);
    expect(fake.requests).toEqual([]);
    rerender({ ready: true, records: toggleComplete(loaded, loaded[0].id, "2026-03-07") });
    await act(() => result.current.flush());
    expect(fake.changeBatches()).toEqual([[expect.objectContaining({ kind: "date_add", id: loaded[0].id })]]);
    expect(fake.requests).toHaveLength(1);
  });

  it("a list applied one render after `loaded` does not count as emptied", async () => {
    const loaded = [makeTask(), makeTask()];
    const fake = new FakeClient({ tasks: loaded.map((t) => taskToRow(t, U)) });
    const { rerender } = renderHook(
      ({ records }: { records: Task[] }) =>
        useCollectionSync({
          table: "tasks",
          client: fake,
          userId: U,
          ready: true,
          loadedRecords: loaded,
          toRow: taskToRow,
          records,
        }),
      { initialProps: { records: [] as Task[] } },
    );
    await act(drain);
    rerender({ records: loaded });
    await act(drain);
    rerender({ records: [loaded[1]] });
    await act(drain);
    expect(fake.changeBatches()).toEqual([[expect.objectContaining({ kind: "delete", id: loaded[0].id })]]);
  });

  it("before the load, an empty list deletes nothing", async () => {
    const fake = new FakeClient({ tasks: [taskToRow(makeTask(), U)] });
    renderHook(() =>
      useCollectionSync({
        table: "tasks",
        client: fake,
        userId: U,
        ready: false,
        loadedRecords: null,
        toRow: taskToRow,
        records: [],
      }),
    );
    await act(drain);
    expect(fake.requests).toEqual([]);
  });
});

describe("useCollectionSync's read side", () => {
  it("a remote change is applied without being written back, under a pending local edit of another field", async () => {
    const loaded = [makeTask({ name: "old name" }), makeTask()];
    const fake = new FakeClient({ tasks: loaded.map((t) => taskToRow(t, U)) });
    const { result } = renderHook(
      () => {
        const [tasks, setTasks] = useState<Task[]>(loaded);
        const sync = useCollectionSync({
          table: "tasks",
          client: fake,
          userId: U,
          ready: true,
          loadedRecords: loaded,
          toRow: taskToRow,
          records: tasks,
          setRecords: setTasks,
          fromRow: rowToTask,
        });
        return { tasks, setTasks, sync };
      },
      { wrapper: strict },
    );
    await act(drain);
    fake.hold = true;
    // A local check-off, still unanswered; then another device's rename arrives, with the old days.
    act(() => result.current.setTasks((list) => toggleComplete(list, loaded[0].id, "2026-03-07")));
    await act(drain);
    const remote = { ...taskToRow(loaded[0], U), name: "renamed elsewhere", completed_by: { "2026-03-06": "friend" } };
    act(() => result.current.sync.applyRemote([remote]));
    await act(drain);
    expect(result.current.tasks[0]).toMatchObject({ name: "renamed elsewhere", completedDates: ["2026-03-07"] });
    fake.hold = false;
    while (fake.held.length) {
      fake.release(0);
      await act(drain);
    }
    await act(() => result.current.sync.flush());
    // Only the check-off was ever sent; the rename is not written back.
    expect(
      fake
        .changeBatches()
        .flat()
        .map((c) => c.kind),
    ).toEqual(["date_add"]);

    // A remote delete drops the row here, and nothing deletes or re-inserts it.
    act(() => result.current.sync.applyRemote([], [loaded[1].id]));
    await act(drain);
    expect(result.current.tasks.map((t) => t.id)).toEqual([loaded[0].id]);
    expect(fake.changeBatches()).toHaveLength(1);
  });

  it("remote changes applied one after another before App renders again are not written back", async () => {
    const loaded = [makeTask({ name: "a" }), makeTask({ name: "b" })];
    const fake = new FakeClient({ tasks: loaded.map((t) => taskToRow(t, U)) });
    const { result } = renderHook(() => {
      const [tasks, setTasks] = useState<Task[]>(loaded);
      const sync = useCollectionSync({
        table: "tasks",
        client: fake,
        userId: U,
        ready: true,
        loadedRecords: loaded,
        toRow: taskToRow,
        records: tasks,
        setRecords: setTasks,
        fromRow: rowToTask,
      });
      return { tasks, sync };
    });
    await act(drain);
    act(() => {
      result.current.sync.applyRemote([{ ...taskToRow(loaded[0], U), name: "a elsewhere" }]);
      result.current.sync.applyRemote([{ ...taskToRow(loaded[1], U), name: "b elsewhere" }]);
    });
    await act(drain);
    await act(() => result.current.sync.flush());
    expect(result.current.tasks.map((t) => t.name)).toEqual(["a elsewhere", "b elsewhere"]);
    expect(fake.changeBatches()).toEqual([]);
  });

  it("a list handed over as a remote change was taken is not handed over again after it", async () => {
    const loaded = [makeTask({ name: "a" }), makeTask({ name: "b" })];
    const fake = new FakeClient({ tasks: loaded.map((t) => taskToRow(t, U)) });
    const remote = { ...taskToRow(loaded[1], U), name: "b elsewhere" };
    const { result } = renderHook(() => {
      const [tasks, setTasks] = useState<Task[]>(loaded);
      const sync = useCollectionSync({
        table: "tasks",
        client: fake,
        userId: U,
        ready: true,
        loadedRecords: loaded,
        toRow: taskToRow,
        records: tasks,
        setRecords: setTasks,
        fromRow: rowToTask,
      });
      // The feed's change lands after a render and before that render's effects.
      useLayoutEffect(() => {
        if (tasks[0].completedDates.length > 0 && tasks[1].name === "b") sync.applyRemote([remote]);
      }, [tasks, sync]);
      return { tasks, setTasks, sync };
    });
    await act(drain);
    act(() => result.current.setTasks((list) => toggleComplete(list, loaded[0].id, "2026-03-07")));
    await act(drain);
    await act(() => result.current.sync.flush());
    expect(result.current.tasks.map((t) => t.name)).toEqual(["a", "b elsewhere"]);
    expect(
      fake
        .changeBatches()
        .flat()
        .map((c) => c.kind),
    ).toEqual(["date_add"]);
  });

  it("a refused change is reported once and what is shown goes back to what is stored", async () => {
    const kept = makeTask({ name: "kept", targetCount: 3 });
    const fake = new FakeClient({ tasks: [taskToRow(kept, U)] });
    fake.refuse = (c) =>
      Number((c.values as { target_count?: number } | undefined)?.target_count) > 2_147_483_647
        ? "integer out of range"
        : undefined;
    const refusals = vi.fn();
    const { result } = renderHook(() => {
      const [tasks, setTasks] = useState<Task[]>([kept]);
      const sync = useCollectionSync({
        table: "tasks",
        client: fake,
        userId: U,
        ready: true,
        loadedRecords: [kept],
        toRow: taskToRow,
        records: tasks,
        setRecords: setTasks,
        fromRow: rowToTask,
        onRefused: refusals,
      });
      return { tasks, setTasks, sync };
    });
    await act(drain);
    const huge = makeTask({ name: "huge", targetCount: 3_000_000_000 });
    const fine = makeTask({ name: "fine" });
    act(() =>
      result.current.setTasks((list) => [...list.map((t) => ({ ...t, targetCount: 5_000_000_000 })), huge, fine]),
    );
    await act(() => drain(60));
    expect(refusals).toHaveBeenCalledTimes(1);
    expect(result.current.tasks.map((t) => [t.name, t.targetCount])).toEqual([
      ["kept", 3],
      ["fine", null],
    ]);
    expect(fake.rows("tasks").map((r) => [r.name, r.target_count])).toEqual([
      ["kept", 3],
      ["fine", null],
    ]);
    expect(result.current.sync.hasPending()).toBe(false);
    const sent = fake.changeBatches().length;
    await act(() => vi.advanceTimersByTimeAsync(120_000));
    expect(fake.changeBatches()).toHaveLength(sent);
  });

  it("a row found deleted elsewhere is dropped from the collection", async () => {
    const loaded = [makeTask(), makeTask()];
    const fake = new FakeClient({ tasks: [taskToRow(loaded[1], U)] });
    const { result } = renderHook(() => {
      const [tasks, setTasks] = useState<Task[]>(loaded);
      useCollectionSync({
        table: "tasks",
        client: fake,
        userId: U,
        ready: true,
        loadedRecords: loaded,
        toRow: taskToRow,
        records: tasks,
        setRecords: setTasks,
      });
      return { tasks, setTasks };
    });
    await act(drain);
    act(() => result.current.setTasks((list) => toggleComplete(list, loaded[0].id, "2026-03-07")));
    await act(drain);
    await act(drain);
    expect(result.current.tasks.map((t) => t.id)).toEqual([loaded[1].id]);
    expect(fake.rows("tasks")).toHaveLength(1);
    expect(
      fake
        .changeBatches()
        .flat()
        .map((c) => c.kind),
    ).toEqual(["date_add"]);
  });
});

describe("useProfileSave", () => {
  it("saves 600 ms after the last change, and not at all while disabled", async () => {
    const fake = new FakeClient({ profiles: [{ id: U }] });
    const base = defaultProfileState("2026-03-07", "UTC");
    const { rerender, result } = renderHook(
      ({ enabled, name }: { enabled: boolean; name: string }) =>
        useProfileSave({ client: fake, userId: U, enabled, state: { ...base, name } }),
      { initialProps: { enabled: false, name: "" }, wrapper: strict },
    );
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(fake.requests).toEqual([]);
    rerender({ enabled: true, name: "A" });
    await act(() => vi.advanceTimersByTimeAsync(300));
    rerender({ enabled: true, name: "Ad" });
    await act(() => vi.advanceTimersByTimeAsync(599));
    expect(fake.requests).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(fake.requests).toHaveLength(1);
    expect(fake.rows("profiles")[0].name).toBe("Ad");
    rerender({ enabled: true, name: "Ada" });
    // Sign-out sends the pending save at once instead of dropping it.
    await act(async () => expect(await flushAll([result.current], 1000)).toBe(true));
    expect(fake.rows("profiles")[0].name).toBe("Ada");
  });
});
