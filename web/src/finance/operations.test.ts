import { describe, expect, it } from "vitest";
import * as ops from "./operations";

const today = "2026-03-07";
const id = () => "new-id";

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

  it("deleteTransaction removes the entry and keeps the list when there is none to remove", () => {
    const list = [
      ops.newTransaction("A", 1, "Expense", "Food", today, today, () => "a"),
      ops.newTransaction("B", 2, "Income", "Business", today, today, () => "b"),
    ];
    expect(ops.deleteTransaction(list, "a").map((t) => t.id)).toEqual(["b"]);
    expect(ops.deleteTransaction(list, "zzz")).toBe(list);
  });
});
