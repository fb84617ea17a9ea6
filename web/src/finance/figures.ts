// The financial planner's figures: totals and the expense breakdown, summed in whole cents so that
// 10.1 + 20.2 is 30.3, and the entries' order.
import { toCents } from "./operations";

export const transactionTypes = ["Income", "Expense"] as const;

export interface MoneyRow {
  amount: number;
  type: string;
  category: string;
}

export const financeExampleRows: readonly (MoneyRow & { name: string })[] = [
  { name: "Client retainer", amount: 2400, type: "Income", category: "Business" },
  { name: "Studio rent", amount: 1200, type: "Expense", category: "Housing" },
  { name: "Groceries", amount: 310, type: "Expense", category: "Food" },
  { name: "Software subscriptions", amount: 84, type: "Expense", category: "Subscriptions" },
  { name: "Savings transfer", amount: 500, type: "Expense", category: "Savings" },
  { name: "Dinner out", amount: 96, type: "Expense", category: "Fun" },
];

const centsOf = (amount: unknown): number =>
  typeof amount === "number" && Number.isFinite(amount) ? toCents(amount) : 0;

export interface FinanceTotals {
  income: number;
  expenses: number;
  net: number;
}

/** Income, expenses and net, in dollars (each an exact sum of cents). */
export function financeTotals(rows: readonly MoneyRow[]): FinanceTotals {
  let income = 0;
  let expenses = 0;
  for (const r of rows) {
    if (r.type === "Income") income += centsOf(r.amount);
    else if (r.type === "Expense") expenses += centsOf(r.amount);
  }
  return { income: income / 100, expenses: expenses / 100, net: (income - expenses) / 100 };
}

export interface CategoryTotal {
  category: string;
  total: number;
  /** Share of the bar: the total against the largest total (or 1 when that is smaller), in per cent. */
  percent: number;
}

/** Expenses by category, largest first; equal totals in the order the categories first occur. */
export function expenseBreakdown(rows: readonly MoneyRow[]): CategoryTotal[] {
  const sums = new Map<string, number>();
  for (const r of rows) {
    if (r.type !== "Expense") continue;
    const key = typeof r.category === "string" ? r.category : "";
    sums.set(key, (sums.get(key) ?? 0) + centsOf(r.amount));
  }
  // Map keeps first-occurrence order; the sort is stable.
  const list = [...sums].map(([category, cents]) => ({ category, cents })).sort((a, b) => b.cents - a.cents);
  const scale = Math.max(list[0]?.cents ?? 0, 100);
  return list.map(({ category, cents }) => ({ category, total: cents / 100, percent: (cents / scale) * 100 }));
}

/** Newest first by date text; undated entries last; the same date keeps the given order. */
export function entriesNewestFirst<T extends { date: string | null }>(entries: readonly T[]): T[] {
  const key = (d: string | null) => (typeof d === "string" ? d : "");
  return [...entries].sort((a, b) => {
    const x = key(a.date);
    const y = key(b.date);
    if (x === y) return 0;
    if (!x) return 1;
    if (!y) return -1;
    return x < y ? 1 : -1;
  });
}

/** Written when the user's own locale writes numbers without grouping (a C or POSIX locale). */
const GROUPING_FALLBACK = "en-US";

/**
 * The user's locale when it groups digits, else "en-US". The window runs under whatever LANG the
 * desktop has; a C/POSIX one yields "3250.75", which reads as a different kind of number.
 */
export function moneyLocale(asked: string | undefined = globalThis.navigator?.language): string {
  const key = asked ?? "";
  let chosen = chosenLocales.get(key);
  if (chosen === undefined) {
    chosen = groupingLocale(asked);
    chosenLocales.set(key, chosen);
  }
  return chosen;
}

const chosenLocales = new Map<string, string>();

function groupingLocale(asked: string | undefined): string {
  try {
    const format = new Intl.NumberFormat(asked || undefined);
    const groups = format.formatToParts(1_000_000).some((part) => part.type === "group");
    if (groups) return format.resolvedOptions().locale;
  } catch {
    // A malformed language tag: the fallback below.
  }
  return GROUPING_FALLBACK;
}

/** "$" and the number in the locale's format (a negative number keeps the locale's minus after "$"). */
export const formatMoney = (amount: number, locale: string = moneyLocale()): string =>
  `$${amount.toLocaleString(moneyLocale(locale))}`;

/**
 * `formatMoney` cut after each group separator: where a figure too long for its card may wrap
 * ("$999,", "999,", "999,", "999.99").
 */
export function moneyChunks(amount: number, locale: string = moneyLocale()): string[] {
  const chunks = ["$"];
  for (const part of new Intl.NumberFormat(moneyLocale(locale), { maximumFractionDigits: 3 }).formatToParts(amount)) {
    chunks[chunks.length - 1] += part.value;
    if (part.type === "group") chunks.push("");
  }
  return chunks;
}

/** "$" and the plain number, without grouping (the breakdown's totals). */
export const formatPlainMoney = (amount: number): string => `$${String(amount)}`;
