// The reading list: the user's books with their page progress. A book is added, its page set, and
// deleted; the book operations clamp and store the numbers.
import { BookMarked, ChevronLeft } from "lucide-react";
import { useCollectionsState } from "../store/useCollections";
import { fonts } from "../ui/looks";
import { useNavigation } from "../ui/navigation";
import { useTheme } from "../ui/ThemeContext";
import { BookCard } from "./BookCard";
import { listKindOf } from "./kinds";
import { NewBookForm } from "./NewBookForm";
import { useBooksState } from "./useBooks";

export function ReadingListScreen() {
  const theme = useTheme();
  const { books } = useCollectionsState().lists;
  const { addBook, updateBookProgress, deleteBook } = useBooksState();
  const { setScreen } = useNavigation();

  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <button
        type="button"
        onClick={() => setScreen("lists")}
        className="flex items-center gap-1 text-[11px] uppercase tracking-widest font-mono"
        style={{ opacity: 0.5 }}
      >
        <ChevronLeft size={13} /> All Lists
      </button>
      <header>
        <div
          className="flex items-center gap-2 text-[10px] uppercase tracking-widest font-mono"
          style={{ color: theme.accentSoft }}
        >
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
        books.map((book) => (
          <BookCard key={book.id} book={book} updateBookProgress={updateBookProgress} deleteBook={deleteBook} />
        ))
      )}

      <NewBookForm addBook={addBook} />
    </div>
  );
}
