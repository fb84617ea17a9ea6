import { describe, expect, it } from "vitest";
import { makeTask } from "./testing/tasks";
import {
  bookToRow,
  eventToRow,
  rowToBook,
  rowToEvent,
  rowToTask,
  rowToTransaction,
  rowToTrip,
  taskToRow,
  transactionToRow,
  tripToRow,
} from "./mappers";

const U = "user-1";

describe("task rows", () => {
  it("round-trips a full task, except completedBy, which is read and never written", () => {
    const task = makeTask({
      dueTime: "07:30",
      tag: "legs",
      workoutType: "Hard",
      exerciseType: "Squat",
      durationMin: 30,
      tripId: "trip-1",
      eventId: "ev-1",
      targetCount: 5,
      progress: { "2026-03-07": 2 },
      completedDates: ["2026-03-06"],
      completedBy: { "2026-03-06": "friend" },
    });
    const row = taskToRow(task, U);
    expect(row).not.toHaveProperty("completed_by");
    expect(row.user_id).toBe(U);
    expect(rowToTask({ ...row, completed_by: { "2026-03-06": "friend" } })).toEqual(task);
  });

  it.each([
    // [field, empty value in the record, column, value written, value read back from that]
    ["startDate", "", "start_date", null, ""],
    ["dueTime", "", "due_time", null, ""],
    ["tag", "", "tag", null, ""],
    ["workoutType", "", "workout_type", null, ""],
    ["exerciseType", "", "exercise_type", null, ""],
    ["durationMin", "", "duration_min", null, ""],
    ["durationMin", 0, "duration_min", null, ""],
    ["tripId", "", "trip_id", null, null],
    ["eventId", null, "event_id", null, null],
    ["targetCount", null, "target_count", null, null],
    ["targetCount", 0, "target_count", null, null],
    ["completedDates", undefined, "completed_dates", [], []],
    ["progress", null, "progress", {}, {}],
  ] as const)("empty %s (%j) is written as %s %j", (field, empty, column, written, readBack) => {
    const row = taskToRow(makeTask({ [field]: empty }), U);
    expect(row[column]).toEqual(written);
    expect(rowToTask(row)[field]).toEqual(readBack);
  });

  it("reads missing and null columns of a sparse row without failing", () => {
    const task = rowToTask({
      id: "x",
      name: "Old",
      category: "Home",
      urgency: "Low",
      frequency: "Daily",
      start_date: "2026-01-01",
    });
    expect(task).toMatchObject({
      dueTime: "",
      completedDates: [],
      tag: "",
      durationMin: "",
      tripId: null,
      targetCount: null,
      progress: {},
      completedBy: {},
    });
  });
});

describe("small collections", () => {
  it.each([
    ["trip", tripToRow, rowToTrip, { id: "t", name: "Rome", startDate: "2026-05-01" }, { start_date: "2026-05-01" }],
    ["trip without a date", tripToRow, rowToTrip, { id: "t", name: "Rome", startDate: null }, { start_date: null }],
    ["event", eventToRow, rowToEvent, { id: "e", name: "Gala", date: "2026-06-01" }, { date: "2026-06-01" }],
    [
      "book",
      bookToRow,
      rowToBook,
      { id: "b", title: "Dune", author: "Herbert", totalPages: 600, currentPage: 12 },
      { total_pages: 600, current_page: 12 },
    ],
    [
      "transaction",
      transactionToRow,
      rowToTransaction,
      { id: "x", name: "Rent", amount: 950.5, type: "expense", category: "Home", date: "2026-03-01" },
      { amount: 950.5 },
    ],
  ] as [
    string,
    (r: never, u: string) => Record<string, unknown>,
    (row: Record<string, unknown>) => unknown,
    object,
    object,
  ][])("%s round-trips", (_, toRow, fromRow, record, columns) => {
    const row = toRow(record as never, U);
    expect(row).toMatchObject({ user_id: U, ...columns });
    expect(fromRow(row)).toEqual(record);
  });

  it("a book without author or pages reads back empty and at 0", () => {
    const row = bookToRow({ id: "b", title: "Notes", author: "", totalPages: 0, currentPage: 0 }, U);
    expect(row).toMatchObject({ author: "", total_pages: 0, current_page: 0 });
    expect(rowToBook({ id: "b", title: "Notes", author: null, total_pages: null, current_page: null })).toEqual({
      id: "b",
      title: "Notes",
      author: "",
      totalPages: 0,
      currentPage: 0,
    });
  });

  it("an amount answered as text reads back as a number", () => {
    expect(
      rowToTransaction({ id: "x", name: "Tea", amount: "12.50", type: "expense", category: "Food", date: null }).amount,
    ).toBe(12.5);
  });

  it("an empty date is written as null", () => {
    expect(
      transactionToRow({ id: "x", name: "Tea", amount: 1, type: "expense", category: "Food", date: "" }, U).date,
    ).toBeNull();
    expect(eventToRow({ id: "e", name: "Gala", date: "" }, U).date).toBeNull();
  });
});
