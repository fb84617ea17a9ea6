// Adding books, setting their page and deleting them; the books themselves are a collection of the store.
import type { Dispatch, SetStateAction } from "react";
import type { Book } from "../store/mappers";
import { stateContext } from "../ui/stateContext";
import * as ops from "./books";

export interface UseBooksOptions {
  setBooks: Dispatch<SetStateAction<Book[]>>;
}

export function useBooks({ setBooks }: UseBooksOptions) {
  return {
    addBook: (title: string, author: string, totalPages: string | number) => {
      const book = ops.newBook(title, author, totalPages);
      setBooks((prev) => [...prev, book]);
    },
    updateBookProgress: (bookId: string, page: string | number) =>
      setBooks((prev) => ops.updateBookProgress(prev, bookId, page)),
    deleteBook: (bookId: string) => setBooks((prev) => ops.deleteBook(prev, bookId)),
  };
}

export type Books = ReturnType<typeof useBooks>;

/** The one books state of the signed-in app, provided by the shell. */
export const [BooksProvider, useBooksState] = stateContext<Books>("Books");
