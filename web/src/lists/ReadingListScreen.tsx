// The reading list: the user's books with their page progress. A book is added, its page set, and
// deleted; the operations of App clamp and store the numbers.
import { useState, type FormEvent } from "react";
import { BookMarked, ChevronLeft, Plus, Trash2 } from "lucide-react";
import type { ReadingListScreenProps } from "../shell/screens";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { listKindOf } from "./kinds";

export function bookPercent(currentPage: number, totalPages: number): number {
  if (!totalPages) return 0;
  return Math.min(100, Math.round((currentPage / totalPages) * 100));
}

export const bookFinished = (currentPage: number, totalPages: number): boolean => totalPages > 0 && currentPage >= totalPages;

export function ReadingListScreen({ books, addBook, updateBookProgress, deleteBook, onBack }: ReadingListScreenProps) {
  const theme = useTheme();
  const [open, setOpen] = useState(false);
  const [title, setTitle] = useState("");
  const [author, setAuthor] = useState("");
  const [pages, setPages] = useState("");
  const input = { background: "transparent", border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, colorScheme: theme.light ? "light" : "dark" } as const;

  const submitBook = (e: FormEvent) => {
    e.preventDefault();
    if (!title.trim()) return;
    addBook(title, author, pages);
    setTitle("");
    setAuthor("");
    setPages("");
    setOpen(false);
  };

  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <button type="button" onClick={onBack} className="flex items-center gap-1 text-[11px] uppercase tracking-widest font-mono" style={{ opacity: 0.5 }}>
        <ChevronLeft size={13} /> All Lists
      </button>
      <header>
        <div className="flex items-center gap-2 text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          <BookMarked size={16} style={{ color: theme.accent }} /> Specialized List
        </div>
        <h1 className="text-3xl mt-1" style={{ fontFamily: fonts.heading }}>
          Reading
        </h1>
        <p className="text-sm mt-1" style={{ opacity: 0.6 }}>
          {listKindOf("Reading")?.desc}
        </p>
      </header>

      {books.length === 0 ? (
        <p className="text-sm" style={{ opacity: 0.5 }}>
          No books yet — add one below.
        </p>
      ) : (
        books.map((book) => {
          const total = Number(book.totalPages) || 0;
          const page = Number(book.currentPage) || 0;
          const pct = bookPercent(page, total);
          return (
            <div key={book.id} data-book={book.title} className="rounded-sm p-4 space-y-2" style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}>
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
                <button type="button" aria-label={`Delete ${book.title}`} onClick={() => deleteBook(book.id)} style={{ opacity: 0.5 }}>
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
        })
      )}

      <div className="rounded-sm p-4" style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}>
        {open ? (
          <form onSubmit={submitBook} className="space-y-3">
            <input autoFocus placeholder="Title" aria-label="Title" value={title} onChange={(e) => setTitle(e.target.value)} className="w-full px-3 py-2 rounded-sm text-sm" style={input} />
            <input placeholder="Author (optional)" aria-label="Author (optional)" value={author} onChange={(e) => setAuthor(e.target.value)} className="w-full px-3 py-2 rounded-sm text-sm" style={input} />
            <input
              type="number"
              min={0}
              step="any"
              placeholder="Total pages (optional)"
              aria-label="Total pages (optional)"
              value={pages}
              onChange={(e) => setPages(e.target.value)}
              className="w-full px-3 py-2 rounded-sm text-sm"
              style={input}
            />
            <div className="flex gap-2">
              <button type="submit" className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm" style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}>
                Add book
              </button>
              <button type="button" onClick={() => setOpen(false)} className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm" style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}>
                Cancel
              </button>
            </div>
          </form>
        ) : (
          <button type="button" onClick={() => setOpen(true)} className="flex items-center gap-2 text-[11px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
            <Plus size={14} /> Add a book
          </button>
        )}
      </div>
    </div>
  );
}
