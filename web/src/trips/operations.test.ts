import { describe, expect, it } from "vitest";
import { newCategoryTask } from "../planner/operations";
import type { Book } from "../store/mappers";
import * as ops from "./operations";

const today = "2026-03-07";
const id = () => "new-id";
const task = (name: string, link: { tripId?: string; eventId?: string } = {}) =>
  newCategoryTask("Travel", { name, urgency: "Medium", frequency: "One-time", ...link }, today, () => name);

describe("trips and events", () => {
  it.each([
    ["a trip", () => ops.newTrip("  Lisbon ", "2026-04-01", today, id), { id: "new-id", name: "Lisbon", startDate: "2026-04-01" }],
    ["a trip without a date has today's", () => ops.newTrip("Lisbon", "", today, id), { startDate: today }],
    ["a trip with a missing date has today's", () => ops.newTrip("Lisbon", undefined, today, id), { startDate: today }],
    ["an event", () => ops.newEvent(" Sam's Birthday ", "2026-05-02", today, id), { name: "Sam's Birthday", date: "2026-05-02" }],
    ["an event without a date has today's", () => ops.newEvent("Party", null, today, id), { date: today }],
  ])("%s", (_what, make, expected) => {
    expect(make()).toMatchObject(expected);
  });

  it("deleting a container removes exactly its linked tasks", () => {
    const tasks = [task("a", { tripId: "t1" }), task("b", { tripId: "t2" }), task("c", { tripId: "t1" }), task("d"), task("e", { eventId: "t1" }), task("f", { tripId: "t1" })];
    expect(ops.deleteLinkedTasks(tasks, "tripId", "t1").map((t) => t.name)).toEqual(["b", "d", "e"]);
    expect(ops.deleteLinkedTasks(tasks, "eventId", "t1").map((t) => t.name)).toEqual(["a", "b", "c", "d", "f"]);
    expect(ops.deleteLinkedTasks(tasks, "tripId", "none")).toBe(tasks);
    const trips = [ops.newTrip("A", today, today, () => "t1"), ops.newTrip("B", today, today, () => "t2")];
    expect(ops.deleteTrip(trips, "t1").map((t) => t.id)).toEqual(["t2"]);
    expect(ops.deleteTrip(trips, "zzz")).toBe(trips);
  });
});

describe("books", () => {
  it.each([
    ["an empty total", "", 0],
    ["the text 320", "320", 320],
    ["a number", 150, 150],
    ["a text that is no number", "lots", 0],
    ["a negative total", "-5", 0],
    ["a fractional total, rounded down", "320.7", 320],
  ])("addBook with %s stores totalPages %s", (_what, total, expected) => {
    expect(ops.newBook(" Dune ", " Herbert ", total, id)).toEqual({ id: "new-id", title: "Dune", author: "Herbert", totalPages: expected, currentPage: 0 });
  });

  const book = (totalPages: number, currentPage = 10): Book => ({ id: "b", title: "T", author: "", totalPages, currentPage });
  it.each([
    ["-3", 320, "-3", 0],
    ["500 on a 320-page book", 320, 500, 320],
    ["a page on a book without a count", 0, "700", 700],
    ["a negative page on a book without a count", 0, -2, 0],
    ["an empty page", 320, "", 0],
    ["junk text", 320, "abc", 0],
    ["a page within the book", 320, "42", 42],
    ["a fractional page, rounded down", 320, "149.6", 149],
    ["a fractional page on a book without a count", 0, 7.9, 7],
  ])("updateBookProgress with %s", (_what, total, page, expected) => {
    const [b] = ops.updateBookProgress([book(total)], "b", page);
    expect(b.currentPage).toBe(expected);
  });

  it("updateBookProgress leaves other books and unchanged lists as they are", () => {
    const other = { ...book(100), id: "o" };
    const list = [book(320), other];
    const next = ops.updateBookProgress(list, "b", 50);
    expect(next[1]).toBe(other);
    expect(ops.updateBookProgress(list, "b", 10)).toBe(list);
  });
});

describe("transactions", () => {
  it.each([
    ["the text -12.50", "-12.50", 12.5],
    ["a text that is no number", "twelve", 0],
    ["an empty amount", "", 0],
    ["zero", "0", 0],
    ["a number", 20.2, 20.2],
    ["more than two decimals (kept in cents, as the table stores)", "10.005", 10.01],
  ])("addTransaction with %s stores %s", (_what, amount, expected) => {
    expect(ops.newTransaction(" Rent ", amount, "Expense", "Housing", "2026-03-01", today, id)).toEqual({
      id: "new-id",
      name: "Rent",
      amount: expected,
      type: "Expense",
      category: "Housing",
      date: "2026-03-01",
    });
  });

  it("addTransaction without a date stores today's key", () => {
    expect(ops.newTransaction("Rent", 1, "Expense", "Housing", undefined, today, id).date).toBe(today);
  });
});
