import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { makeTask } from "../store/testing/tasks";
import type { Book } from "../store/mappers";
import type { Task } from "../store/tasks";
import { CategoryListScreen } from "./CategoryListScreen";
import { ReadingListScreen } from "./ReadingListScreen";
import { ListScreenProviders } from "./testing/ListScreenProviders";

const today = "2026-12-14";

// The screen on the real task operations, holding the list in state.
let seen: Task[] = [];
function Harness({ category, initial }: { category: string; initial: Task[] }) {
  return (
    <ListScreenProviders today={today} tasks={initial} onTasks={(t) => (seen = t)}>
      <CategoryListScreen category={category} />
    </ListScreenProviders>
  );
}
const stored = (): Task[] => seen;

afterEach(cleanup);

describe("category list", () => {
  it("adds a Grocery item from its name alone, shows only its quantity, and clears what is checked", () => {
    render(<Harness category="Grocery" initial={[]} />);
    expect(screen.getByText("Nothing here yet — add your first item below.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Add to Grocery" }));
    expect(screen.queryByText("Urgency")).toBeNull();
    expect((screen.getByLabelText("Task name") as HTMLInputElement).maxLength).toBe(200);
    expect((screen.getByLabelText("Quantity") as HTMLInputElement).maxLength).toBe(200);
    fireEvent.change(screen.getByLabelText("Task name"), { target: { value: "  pears " } });
    fireEvent.change(screen.getByLabelText("Quantity"), { target: { value: "x3" } });
    fireEvent.click(screen.getByRole("button", { name: "Add to list" }));
    const [pears] = stored();
    expect(pears).toMatchObject({
      name: "pears",
      category: "Grocery",
      frequency: "One-time",
      startDate: today,
      urgency: "Medium",
      tag: "x3",
    });
    const row = document.querySelector('[data-task="pears"]') as HTMLElement;
    expect(within(row).queryByText("Medium")).toBeNull();
    expect(within(row).getByText("• x3")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Complete pears" }));
    expect(screen.getByText("1 checked off")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Clear checked" }));
    expect(stored().filter((t) => t.name === "pears")).toEqual([]);
    expect(screen.queryByText("1 checked off")).toBeNull();
  });

  it("keeps the form open on a blank name and counts a quantity goal up to its tick", () => {
    render(
      <Harness
        category="Home"
        initial={[
          makeTask({ category: "Home", name: "fold", frequency: "Daily", startDate: "2026-12-01", targetCount: 2 }),
        ]}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Add to Home" }));
    fireEvent.click(screen.getByRole("button", { name: "Add to list" }));
    expect(screen.getByLabelText("Task name")).toBeTruthy();
    expect(stored()).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Count fold" }));
    expect(screen.getByText("1/2")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Count fold" }));
    expect(stored()[0].completedDates).toEqual([today]);
    fireEvent.click(screen.getByRole("button", { name: "Count down fold" }));
    expect(stored()[0].completedDates).toEqual([]);
  });

  it("marks a Business task due tomorrow as due soon and sorts it with the High ones", () => {
    const low = makeTask({ category: "Business", name: "invoice", urgency: "Low", startDate: "2026-12-15" });
    const medium = makeTask({ category: "Business", name: "call", urgency: "Medium", startDate: "2026-12-20" });
    render(<Harness category="Business" initial={[medium, low]} />);
    const names = [...document.querySelectorAll("[data-task]")].map((e) => e.getAttribute("data-task"));
    expect(names).toEqual(["invoice", "call"]);
    expect(screen.getByText("High (due soon)")).toBeTruthy();
  });

  it("offers the food habit once, and Make it Daily adds one Daily task", () => {
    const meals = [1, 2, 3, 4].map((n) =>
      makeTask({ category: "Food", name: "Oatmeal", startDate: `2026-12-1${n}`, completedDates: [`2026-12-1${n}`] }),
    );
    render(<Harness category="Food" initial={meals} />);
    fireEvent.click(screen.getByRole("button", { name: "Make it Daily" }));
    expect(stored().filter((t) => t.frequency === "Daily")).toMatchObject([{ name: "Oatmeal", urgency: "Low" }]);
    expect(screen.queryByRole("button", { name: "Make it Daily" })).toBeNull();
  });

  it("returns the form to adding when the task being edited leaves the list", () => {
    render(<Harness category="Study" initial={[makeTask({ category: "Study", name: "essay" })]} />);
    const row = document.querySelector('[data-task="essay"]') as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "Edit essay" }));
    expect(screen.getByRole("button", { name: "Save changes" })).toBeTruthy();
    fireEvent.click(within(row).getByRole("button", { name: "Delete essay" }));
    expect(screen.getByRole("button", { name: "Add to list" })).toBeTruthy();
  });
});

describe("reading list", () => {
  it("adds nothing for a blank title and shows a book without pages as such", () => {
    const emma: Book = { id: "b1", title: "Emma", author: "", totalPages: 0, currentPage: 0 };
    render(
      <ListScreenProviders today={today} books={[emma]}>
        <ReadingListScreen />
      </ListScreenProviders>,
    );
    expect(screen.getByText("No page count set")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Add a book" }));
    fireEvent.change(screen.getByLabelText("Title"), { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Add book" }));
    expect([...document.querySelectorAll("[data-book]")].map((e) => e.getAttribute("data-book"))).toEqual(["Emma"]);
  });
});
