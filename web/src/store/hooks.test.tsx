import "../planner/testTimeZone";
import { act, renderHook } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toggleComplete } from "../planner/operations";
import type { Task } from "../planner/tasks";
import { makeTask } from "../planner/testTasks";
import { FakeClient, drain } from "./fakeClient";
import { taskToRow } from "./mappers";
import { flushAll } from "./sync";
import { defaultProfileState } from "./profile";
import { useCollectionSync } from "./useCollectionSync";
import { useProfileSave } from "./useProfileSave";

const U = "user-1";
const strict = ({ children }: { children: ReactNode }) => <StrictMode>{children}</StrictMode>;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("useCollectionSync", () => {
  it("starts once loaded, writes each change, and writes nothing for the loaded list", async () => {
    const loaded = [makeTask(), makeTask()];
    const fake = new FakeClient({ tasks: loaded.map((t) => taskToRow(t, U)) });
    const { result, rerender } = renderHook(
      ({ ready, records }: { ready: boolean; records: Task[] }) =>
        useCollectionSync({ table: "tasks", client: fake, userId: U, ready, loadedRecords: loaded, toRow: taskToRow, records }),
      { initialProps: { ready: false, records: [] as Task[] }, wrapper: strict },
    );
    rerender({ ready: true, records: loaded });
    await act(drain);
    expect(fake.requests).toEqual([]);
    rerender({ ready: true, records: toggleComplete(loaded, loaded[0].id, "2026-03-07") });
    await act(() => result.current.flush());
    expect(fake.sent("tasks", "upsert")).toHaveLength(1);
    expect(fake.requests).toHaveLength(1);
  });

  it("a list applied one render after `loaded` does not count as emptied", async () => {
    const loaded = [makeTask(), makeTask()];
    const fake = new FakeClient({ tasks: loaded.map((t) => taskToRow(t, U)) });
    const { rerender } = renderHook(
      ({ records }: { records: Task[] }) =>
        useCollectionSync({ table: "tasks", client: fake, userId: U, ready: true, loadedRecords: loaded, toRow: taskToRow, records }),
      { initialProps: { records: [] as Task[] } },
    );
    await act(drain);
    rerender({ records: loaded });
    await act(drain);
    rerender({ records: [loaded[1]] });
    await act(drain);
    expect(fake.requests.map((r) => [r.method, r.filters[1]?.value])).toEqual([["delete", [loaded[0].id]]]);
  });

  it("before the load, an empty list deletes nothing", async () => {
    const fake = new FakeClient({ tasks: [taskToRow(makeTask(), U)] });
    renderHook(() =>
      useCollectionSync({ table: "tasks", client: fake, userId: U, ready: false, loadedRecords: null, toRow: taskToRow, records: [] }),
    );
    await act(drain);
    expect(fake.requests).toEqual([]);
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
