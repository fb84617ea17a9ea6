// Transaction operations: pure list-to-list functions applied through updaters on the transactions
// collection. A list with no change comes back as the same array.
import type { DateKey } from "../store/dates";
import type { Transaction } from "../store/mappers";
import { randomId, type NewId } from "../store/tasks";

/** Text or a number as a number; 0 when empty or not a number. */
export function numberOf(value: string | number | null | undefined): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value !== "string" || value.trim() === "") return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** A money amount in whole cents (the table keeps two decimals). */
export const toCents = (amount: number): number => Math.round(amount * 100);

export const newTransaction = (
  name: string,
  amount: string | number,
  type: string,
  category: string,
  date: DateKey | null | undefined,
  today: DateKey,
  newId: NewId = randomId,
): Transaction => ({
  id: newId(),
  name: name.trim(),
  amount: toCents(Math.abs(numberOf(amount))) / 100,
  type,
  category,
  date: date || today,
});

export function deleteTransaction(list: Transaction[], id: string): Transaction[] {
  const next = list.filter((t) => t.id !== id);
  return next.length === list.length ? list : next;
}
