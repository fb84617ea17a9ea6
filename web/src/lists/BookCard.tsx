// One book of the reading list: title, author, the page bar and the current page.
import { Trash2 } from "lucide-react";
import type { Book } from "../store/mappers";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { bookFinished, bookPercent } from "./books";
import type { Books } from "./useBooks";

export function BookCard({
  book,
  updateBookProgress,
  deleteBook,
}: { book: Book } & Pick<Books, "updateBookProgress" | "deleteBook">) {
  const theme = useTheme();
  const total = Number(book.totalPages) || 0;
  const page = Number(book.currentPage) || 0;
  const pct = bookPercent(page, total);
  const input = {
    background: "transparent",
    border: `1px solid ${withAlpha(theme.text, 0.25)}`,
    color: theme.text,
    colorScheme: theme.light ? "light" : "dark",
  } as const;
  return (
    <div
      data-book={book.title}
      className="rounded-sm p-4 space-y-2"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <div className="flex min-w-0 text-lg" style={{ fontFamily: fonts.heading }}>
            <span className="truncate">{book.title}</span>
            {bookFinished(page, total) && (
              <span className="shrink-0 whitespace-pre" style={{ color: theme.accent }}>
                {" ✓"}
              </span>
            )}
          </div>
          {book.author && (
            <div className="text-xs" style={{ opacity: 0.4 }}>
              {book.author}
            </div>
          )}
        </div>
        <button
          type="button"
          aria-label={`Delete ${book.title}`}
          onClick={() => deleteBook(book.id)}
          style={{ opacity: 0.5 }}
        >
          <Trash2 size={14} />
        </button>
      </div>
      {total > 0 ? (
        <>
          <div className="h-1 rounded-full" style={{ background: withAlpha(theme.text, 0.1) }}>
            <div className="h-1 rounded-full" style={{ width: `${pct}%`, background: theme.accent }} />
          </div>
          <div className="flex items-center justify-between text-xs font-mono">
            <span>
              {page} of {total} pages — {pct}%
            </span>
            <input
              type="number"
              min={0}
              max={total}
              step={1}
              aria-label={`Current page of ${book.title}`}
              value={page}
              onChange={(e) => updateBookProgress(book.id, e.target.value)}
              className="w-20 px-2 py-1 rounded-sm"
              style={input}
            />
          </div>
        </>
      ) : (
        <div className="text-xs" style={{ opacity: 0.5 }}>
          No page count set
        </div>
      )}
    </div>
  );
}
