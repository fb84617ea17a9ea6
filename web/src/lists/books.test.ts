import { describe, expect, it } from "vitest";
import type { Book } from "../store/mappers";
import * as ops from "./books";

const id = () => "new-id";

describe("books", () => {
  it.each([
    ["an empty total", "", 0],
    ["the text 320", "320", 320],
    ["a number", 150, 150],
    ["a text that is no number", "lots", 0],
    ["a negative total", "-5", 0],
    ["a fractional total, rounded down", "320.7", 320],
  ])("addBook with %s stores totalPages %s", (_what, total, expected) => {
    expect(ops.newBook(" Dune ", " Herbert ", total, id)).toEqual({
      id: "new-id",
      title: "Dune",
      author: "Herbert",
      totalPages: expected,
      currentPage: 0,
    });
  });

  const book = (totalPages: number, currentPage = 10): Book => ({
    id: "b",
    title: "T",
    author: "",
    totalPages,
    currentPage,
  });
  it.each([
    ["-3", 320, "-3", 0],
    ["500 on a 320-page book", 320, 500, 320],
    ["a page on a book without a count", 0, "700", 700],
    ["a negative page on a book without a count", 0, -2, 0],
    ["an empty page", 320, "", 0],
    ["junk text", 320, "abc", 0],
    ["a page within the book", 320, "42", 42],
    ["a fractional page, rounded down", 320, "149.6", 149],
    ["a fractional page on a book without a count", 0, 7.9, 7],
  ])("updateBookProgress with %s", (_what, total, page, expected) => {
    const [b] = ops.updateBookProgress([book(total)], "b", page);
    expect(b.currentPage).toBe(expected);
  });

  it("updateBookProgress leaves other books and unchanged lists as they are", () => {
    const other = { ...book(100), id: "o" };
    const list = [book(320), other];
    const next = ops.updateBookProgress(list, "b", 50);
    expect(next[1]).toBe(other);
    expect(ops.updateBookProgress(list, "b", 10)).toBe(list);
  });

  it("deleteBook removes the book and keeps the list when there is none to remove", () => {
    const list = [book(320), { ...book(100), id: "o" }];
    expect(ops.deleteBook(list, "b").map((b) => b.id)).toEqual(["o"]);
    expect(ops.deleteBook(list, "zzz")).toBe(list);
  });

  it.each([
    [149, 300, 50],
    [350, 300, 100],
    [10, 0, 0],
  ])("page %i of %i shows %i%%", (page, total, pct) => expect(ops.bookPercent(page, total)).toBe(pct));
});
