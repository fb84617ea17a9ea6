import "./testing/timeZone";
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { makeTask } from "./testing/tasks";
import type { Row } from "./client";
import { collection, planCollections } from "./collections";
import { buildExport } from "./exportData";
import { FakeClient, drain } from "./testing/fakeClient";
import { runFirstLoad } from "./firstLoad";
import { taskToRow } from "./mappers";
import { useCollections } from "./useCollections";

/** The changes written to one table, without their own ids. */
const writes = (fake: FakeClient, table: string) =>
  fake
    .changeBatches()
    .flat()
    .filter((c) => c.table === table)
    .map(({ kind, id, values }) => ({ kind, id, values }));

const U = "user-1";
const TODAY = "2026-03-05";
const quiet = () => {};

// A collection the planner does not have: one entry is all it takes.
interface Note {
  id: string;
  text: string;
}
const withNotes = {
  ...planCollections,
  notes: collection<Note>({
    table: "notes",
    fromRow: (row: Row) => ({ id: String(row.id), text: String(row.body ?? "") }),
    toRow: (note, userId) => ({ id: note.id, user_id: userId, body: note.text }),
  }),
};
const noteRow = (id: string, body: string) => ({ id, user_id: U, body, created_at: id });

function mount(fake: FakeClient) {
  return renderHook(
    ({ loaded }: { loaded: boolean }) => useCollections(withNotes, { client: fake, userId: U, loaded }),
    {
      initialProps: { loaded: false },
    },
  );
}

describe("the collection registry", () => {
  it("one added entry is loaded, synced, flushed and exported", async () => {
    const task = makeTask();
    const fake = new FakeClient({
      notes: [noteRow("n1", "milk")],
      tasks: [{ ...taskToRow(task, U), created_at: "a" }],
    });
    const load = await runFirstLoad(fake, U, { today: TODAY, log: quiet }, withNotes);
    expect(load?.collections).toMatchObject({ notes: [{ id: "n1", text: "milk" }], tasks: [task], trips: [] });

    const { result, rerender } = mount(fake);
    act(() => result.current.applyLoaded(load!.collections));
    rerender({ loaded: true });
    await act(drain);
    expect(fake.requests.filter((r) => r.method !== "select")).toEqual([]);

    act(() => result.current.set.notes((prev) => [...prev, { id: "n2", text: "eggs" }]));
    expect(await act(() => result.current.flush())).toBe(true);
    expect(writes(fake, "notes")).toEqual([
      { kind: "insert", id: "n2", values: { id: "n2", user_id: U, body: "eggs" } },
    ]);
    act(() => result.current.set.notes((prev) => prev.filter((n) => n.id !== "n1")));
    await act(() => result.current.flush());
    expect(fake.rows("notes").map((r) => r.id)).toEqual(["n2"]);
    expect(writes(fake, "tasks")).toEqual([]);

    const data = buildExport(
      {
        profile: {
          name: "",
          age: "",
          pronouns: [],
          genderIdentity: "",
          familyNickname: "",
          tagline: "",
          timezone: "UTC",
          joinDate: TODAY,
        },
        customThemes: [],
        ...result.current.lists,
      },
      new Date(),
      withNotes,
    );
    expect(Object.keys(data)).toEqual([
      "exportedAt",
      "profile",
      "tasks",
      "trips",
      "events",
      "books",
      "transactions",
      "notes",
      "customThemes",
    ]);
    expect(data.notes).toEqual([{ id: "n2", text: "eggs" }]);
  });

  it("a collection whose read failed offers a retry and writes nothing until it is read", async () => {
    const fake = new FakeClient({ notes: [noteRow("n1", "milk"), noteRow("n2", "eggs")] });
    let notesDown = true;
    fake.script = (r) =>
      r.table === "notes" && r.method === "select" && notesDown ? { error: { message: "down" } } : undefined;
    const log = vi.fn();
    const load = await runFirstLoad(fake, U, { today: TODAY, log }, withNotes);
    expect(load?.collections.notes).toBeNull();
    expect(log).toHaveBeenCalledWith("notes load failed:", { message: "down" });

    const { result, rerender } = mount(fake);
    act(() => result.current.applyLoaded(load!.collections));
    rerender({ loaded: true });
    expect(result.current.failed).toEqual(["notes"]);
    // Added while unread: not written, and the stored rows are never taken for removed.
    act(() => result.current.set.notes([{ id: "n3", text: "bread" }]));
    await act(() => result.current.flush());
    expect(writes(fake, "notes")).toEqual([]);

    expect(await act(() => result.current.retry("notes"))).toBe(false);
    expect(result.current.failed).toEqual(["notes"]);
    notesDown = false;
    expect(await act(() => result.current.retry("notes"))).toBe(true);
    expect(result.current.failed).toEqual([]);
    expect(result.current.lists.notes.map((n) => n.id)).toEqual(["n1", "n2", "n3"]);
    await act(drain);
    await act(() => result.current.flush());
    expect(writes(fake, "notes")).toEqual([
      { kind: "insert", id: "n3", values: { id: "n3", user_id: U, body: "bread" } },
    ]);
    expect(fake.rows("notes").map((r) => r.id)).toEqual(["n1", "n2", "n3"]);
  });
});
