// The reading list's "Add a book" button and the form it opens (title, author, total pages).
import { useState, type FormEvent } from "react";
import { Plus } from "lucide-react";
import { maxLengths } from "../ui/bounds";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import type { Books } from "./useBooks";

export function NewBookForm({ addBook }: Pick<Books, "addBook">) {
  const theme = useTheme();
  const [open, setOpen] = useState(false);
  const [title, setTitle] = useState("");
  const [author, setAuthor] = useState("");
  const [pages, setPages] = useState("");
  const input = {
    background: "transparent",
    border: `1px solid ${withAlpha(theme.text, 0.25)}`,
    color: theme.text,
    colorScheme: theme.light ? "light" : "dark",
  } as const;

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
    <div
      className="rounded-sm p-4"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      {open ? (
        <form onSubmit={submitBook} className="space-y-3">
          <input
            autoFocus
            placeholder="Title"
            aria-label="Title"
            maxLength={maxLengths.bookTitle}
            value={title}
            onChange={(e) => setTitle(e.target.value)}
            className="w-full px-3 py-2 rounded-sm text-sm"
            style={input}
          />
          <input
            placeholder="Author (optional)"
            aria-label="Author (optional)"
            maxLength={maxLengths.bookAuthor}
            value={author}
            onChange={(e) => setAuthor(e.target.value)}
            className="w-full px-3 py-2 rounded-sm text-sm"
            style={input}
          />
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
            <button
              type="submit"
              className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm"
              style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
            >
              Add book
            </button>
            <button
              type="button"
              onClick={() => setOpen(false)}
              className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm"
              style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}
            >
              Cancel
            </button>
          </div>
        </form>
      ) : (
        <button
          type="button"
          onClick={() => setOpen(true)}
          className="flex items-center gap-2 text-[11px] uppercase tracking-widest font-mono"
          style={{ color: theme.accentSoft }}
        >
          <Plus size={14} /> Add a book
        </button>
      )}
    </div>
  );
}
