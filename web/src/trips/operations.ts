// Trip, event, book and transaction operations: pure list-to-list functions that App applies
// through updaters on its collections. A list with no change comes back as the same array.
import type { DateKey } from "../store/dates";
import { randomId, type NewId } from "../planner/operations";
import type { Task } from "../store/tasks";
import type { Book, Event, Transaction, Trip } from "../store/mappers";

/** Text or a number as a number; 0 when empty or not a number. */
export function numberOf(value: string | number | null | undefined): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value !== "string" || value.trim() === "") return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

export const newTrip = (name: string, startDate: DateKey | null | undefined, today: DateKey, newId: NewId = randomId): Trip => ({
  id: newId(),
  name: name.trim(),
  startDate: startDate || today,
});

export const newEvent = (name: string, date: DateKey | null | undefined, today: DateKey, newId: NewId = randomId): Event => ({
  id: newId(),
  name: name.trim(),
  date: date || today,
});

function withoutId<T extends { id: string }>(list: T[], id: string): T[] {
  const next = list.filter((r) => r.id !== id);
  return next.length === list.length ? list : next;
}

export const deleteTrip = (trips: Trip[], id: string): Trip[] => withoutId(trips, id);
export const deleteEvent = (events: Event[], id: string): Event[] => withoutId(events, id);
export const deleteBook = (books: Book[], id: string): Book[] => withoutId(books, id);
export const deleteTransaction = (list: Transaction[], id: string): Transaction[] => withoutId(list, id);

/** The tasks without those linked to the container (`tripId` or `eventId` equal to `id`). */
export function deleteLinkedTasks(tasks: Task[], link: "tripId" | "eventId", id: string): Task[] {
  const next = tasks.filter((t) => t[link] !== id);
  return next.length === tasks.length ? tasks : next;
}

/** Pages are whole: a fraction is cut off (320.7 → 320). */
const wholePages = (value: string | number): number => Math.floor(numberOf(value));

export const newBook = (title: string, author: string | null | undefined, totalPages: string | number, newId: NewId = randomId): Book => ({
  id: newId(),
  title: title.trim(),
  author: (author ?? "").trim(),
  totalPages: Math.max(0, wholePages(totalPages)),
  currentPage: 0,
});

/** The page limited to 0 and the book's total (when it has one). */
export function clampPage(page: string | number, totalPages: number): number {
  const p = wholePages(page);
  const top = totalPages > 0 ? totalPages : p;
  return Math.max(0, Math.min(p, top));
}

export function updateBookProgress(books: Book[], id: string, page: string | number): Book[] {
  let changed = false;
  const next = books.map((b) => {
    if (b.id !== id) return b;
    const currentPage = clampPage(page, b.totalPages);
    if (currentPage === b.currentPage) return b;
    changed = true;
    return { ...b, currentPage };
  });
  return changed ? next : books;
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
