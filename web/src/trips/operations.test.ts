import { describe, expect, it } from "vitest";
import { newCategoryTask } from "../planner/operations";
import * as ops from "./operations";

const today = "2026-03-07";
const id = () => "new-id";
const task = (name: string, link: { tripId?: string; eventId?: string } = {}) =>
  newCategoryTask("Travel", { name, urgency: "Medium", frequency: "One-time", ...link }, today, () => name);

describe("trips and events", () => {
  it.each([
    [
      "a trip",
      () => ops.newTrip("  Lisbon ", "2026-04-01", today, id),
      { id: "new-id", name: "Lisbon", startDate: "2026-04-01" },
    ],
    ["a trip without a date has today's", () => ops.newTrip("Lisbon", "", today, id), { startDate: today }],
    ["a trip with a missing date has today's", () => ops.newTrip("Lisbon", undefined, today, id), { startDate: today }],
    [
      "an event",
      () => ops.newEvent(" Sam's Birthday ", "2026-05-02", today, id),
      { name: "Sam's Birthday", date: "2026-05-02" },
    ],
    ["an event without a date has today's", () => ops.newEvent("Party", null, today, id), { date: today }],
  ])("%s", (_what, make, expected) => {
    expect(make()).toMatchObject(expected);
  });

  it("deleting a container removes exactly its linked tasks", () => {
    const tasks = [
      task("a", { tripId: "t1" }),
      task("b", { tripId: "t2" }),
      task("c", { tripId: "t1" }),
      task("d"),
      task("e", { eventId: "t1" }),
      task("f", { tripId: "t1" }),
    ];
    expect(ops.deleteLinkedTasks(tasks, "tripId", "t1").map((t) => t.name)).toEqual(["b", "d", "e"]);
    expect(ops.deleteLinkedTasks(tasks, "eventId", "t1").map((t) => t.name)).toEqual(["a", "b", "c", "d", "f"]);
    expect(ops.deleteLinkedTasks(tasks, "tripId", "none")).toBe(tasks);
    const trips = [ops.newTrip("A", today, today, () => "t1"), ops.newTrip("B", today, today, () => "t2")];
    expect(ops.deleteTrip(trips, "t1").map((t) => t.id)).toEqual(["t2"]);
    expect(ops.deleteTrip(trips, "zzz")).toBe(trips);
  });
});
