// The reading list's book operations: pure list-to-list functions applied through updaters on the
// books collection (a list with no change comes back as the same array), and a book's progress.
import type { Book } from "../store/mappers";
import { numberOf } from "../finance/operations";
import { randomId, type NewId } from "../store/tasks";

/** Pages are whole: a fraction is cut off (320.7 → 320). */
const wholePages = (value: string | number): number => Math.floor(numberOf(value));

export const newBook = (
  title: string,
  author: string | null | undefined,
  totalPages: string | number,
  newId: NewId = randomId,
): Book => ({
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

export function deleteBook(books: Book[], id: string): Book[] {
  const next = books.filter((b) => b.id !== id);
  return next.length === books.length ? books : next;
}

export function bookPercent(currentPage: number, totalPages: number): number {
  if (!totalPages) return 0;
  return Math.min(100, Math.round((currentPage / totalPages) * 100));
}

export const bookFinished = (currentPage: number, totalPages: number): boolean =>
  totalPages > 0 && currentPage >= totalPages;
