import { describe, expect, it } from "vitest";
import {
  entriesNewestFirst,
  expenseBreakdown,
  financeExampleRows,
  financeTotals,
  formatMoney,
  formatPlainMoney,
  moneyChunks,
  type MoneyRow,
} from "./figures";

const income = (amount: number, category = "Business"): MoneyRow => ({ amount, type: "Income", category });
const expense = (amount: number, category = "Food"): MoneyRow => ({ amount, type: "Expense", category });

describe("finance totals", () => {
  it.each([
    ["no rows", [], { income: 0, expenses: 0, net: 0 }],
    ["the example rows", financeExampleRows, { income: 2400, expenses: 2190, net: 210 }],
    ["cents that floating point would blur", [expense(10.1), expense(20.2)], { income: 0, expenses: 30.3, net: -30.3 }],
    ["only income", [income(0.1), income(0.2)], { income: 0.3, expenses: 0, net: 0.3 }],
    ["expenses above income", [income(100), expense(150.55)], { income: 100, expenses: 150.55, net: -50.55 }],
    [
      "other types count nowhere",
      [{ amount: 5, type: "Refund", category: "x" }, income(1)],
      { income: 1, expenses: 0, net: 1 },
    ],
  ])("%s", (_what, rows, expected) => {
    expect(financeTotals(rows)).toEqual(expected);
  });

  it("prints 10.1 + 20.2 as $30.3 and a negative net with the minus after $", () => {
    expect(formatMoney(financeTotals([income(10.1), income(20.2)]).income, "en-US")).toBe("$30.3");
    expect(formatMoney(-210, "en-US")).toBe("$-210");
    expect(formatMoney(1234.5, "en-US")).toBe("$1,234.5");
    expect(formatPlainMoney(1234.5)).toBe("$1234.5");
  });

  // A window started under LANG=C.UTF-8 reports a POSIX locale, which writes numbers ungrouped.
  it.each([
    ["en-US", "$3,250.75"],
    ["en-US-u-va-posix", "$3,250.75"],
    ["en-US-POSIX", "$3,250.75"],
    ["c", "$3,250.75"],
    ["not a tag", "$3,250.75"],
    ["de-DE", "$3.250,75"],
    ["es", "$3250,75"],
  ])("under the locale %j, 3250.75 reads %s", (locale, expected) => {
    expect(formatMoney(3250.75, locale)).toBe(expected);
  });

  it("keeps every digit of the largest amount, and cuts it only after its group separators", () => {
    expect(formatMoney(999_999_999_999.99, "en-US")).toBe("$999,999,999,999.99");
    expect(moneyChunks(999_999_999_999.99, "en-US")).toEqual(["$999,", "999,", "999,", "999.99"]);
    expect(moneyChunks(3250.75, "de-DE")).toEqual(["$3.", "250,75"]);
    for (const amount of [0, -210, 1234.5, 0.125, 999_999_999_999.99])
      expect(moneyChunks(amount).join("")).toBe(formatMoney(amount));
  });
});

describe("expense breakdown", () => {
  it("the example rows: largest first, bars against the largest", () => {
    const rows = expenseBreakdown(financeExampleRows);
    expect(rows.map((r) => [r.category, r.total])).toEqual([
      ["Housing", 1200],
      ["Savings", 500],
      ["Food", 310],
      ["Fun", 96],
      ["Subscriptions", 84],
    ]);
    expect(rows.map((r) => Number(r.percent.toFixed(2)))).toEqual([100, 41.67, 25.83, 8, 7]);
  });

  it.each([
    [
      "equal totals keep the order of first occurrence",
      [
        expense(5, "Fun"),
        expense(5, "Food"),
        expense(7, "Fun"),
        expense(7, "Food"),
        expense(12, "Health"),
        expense(3, "Other"),
      ],
      [
        ["Fun", 12, 100],
        ["Food", 12, 100],
        ["Health", 12, 100],
        ["Other", 3, 25],
      ],
    ],
    ["category sums in cents", [expense(0.1, "Fun"), expense(0.2, "Fun")], [["Fun", 0.3, 30]]],
    ["a largest total under 1 uses the scale 1", [expense(0.5, "Fun")], [["Fun", 0.5, 50]]],
    ["income is not broken down", [income(100, "Business")], []],
    ["zero expenses still show", [expense(0, "Fun")], [["Fun", 0, 0]]],
  ])("%s", (_what, rows, expected) => {
    expect(
      expenseBreakdown(rows as MoneyRow[]).map((r) => [r.category, r.total, Number(r.percent.toFixed(2))]),
    ).toEqual(expected);
  });
});

describe("entry order", () => {
  it("newest first; the same date keeps App's order; undated last", () => {
    const entries = [
      { id: "a", date: "2026-03-01" },
      { id: "b", date: "" },
      { id: "c", date: "2026-03-05" },
      { id: "d", date: "2026-03-01" },
      { id: "e", date: null },
      { id: "f", date: "2026-03-01" },
    ];
    expect(entriesNewestFirst(entries).map((e) => e.id)).toEqual(["c", "a", "d", "f", "b", "e"]);
    expect(entriesNewestFirst([])).toEqual([]);
  });
});
