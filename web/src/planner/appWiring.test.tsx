import { local } from "../store/testing/timeZone";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { AuthContext } from "../session/AuthContext";
import { App } from "../shell/App";
import type { ComponentType } from "react";
import { useListsState } from "../lists/useLists";
import { useNavigation, type ScreenId } from "../ui/navigation";
import { usePlannerState, type Planner } from "./usePlanner";
import type { Task } from "../store/tasks";
import { makeTask } from "../store/testing/tasks";
import { rowNames } from "../testing/renderApp";

beforeEach(() => vi.useFakeTimers({ now: local(2026, 3, 10, 9, 0), toFake: ["Date"] }));
afterEach(() => vi.useRealTimers());

// A list screen that drives App's operations the way the list kinds do.
let listProps: Planner | null = null;
const screens: Partial<Record<ScreenId, ComponentType>> = {
  lists: function Lists() {
    const { setActiveListCategory } = useListsState();
    const { setScreen } = useNavigation();
    return (
      <button
        onClick={() => {
          setActiveListCategory("Grocery");
          setScreen("list-detail");
        }}
      >
        open grocery
      </button>
    );
  },
  "list-detail": function Grocery() {
    const p = usePlannerState();
    listProps = p;
    return <div>{p.tasks.map((t) => t.name).join(",")}</div>;
  },
};

async function renderApp(tasks: Task[], profile: Record<string, unknown> = {}) {
  render(
    <AuthContext.Provider value={{ user: { id: "u-1", email: "ada@example.test" }, signOut: async () => {} }}>
      <App
        screens={screens}
        loadInitialData={async () => ({
          profile: { name: "Ada", ...profile },
          customThemes: [],
          tasks,
          trips: [],
          events: [],
          books: [],
          transactions: [],
        })}
        saveProfile={async () => {}}
      />
    </AuthContext.Provider>,
  );
  await screen.findByRole("navigation", { name: "Main" });
  await act(async () => {});
}

it("list screens get the planner's operations; several started together all apply", async () => {
  localStorage.setItem("lastScreen", "lists");
  await renderApp([makeTask({ name: "milk", startDate: "2026-03-10" })]);
  await userEvent.click(screen.getByText("open grocery"));
  const milk = listProps!.tasks[0].id;
  const { addCategoryTask, toggleComplete } = listProps!;
  // Started in one go, as a bulk add with a check-off would.
  act(() => {
    addCategoryTask("Grocery", { name: "  eggs  ", urgency: "Low", frequency: "One-time" });
    addCategoryTask("Grocery", { name: "bread", urgency: "Low", frequency: "One-time", targetCount: "2" });
    toggleComplete(milk, "2026-03-10");
  });
  const tasks = listProps!.tasks;
  expect(tasks.map((t) => t.name)).toEqual(["milk", "eggs", "bread"]);
  expect(tasks[0].completedDates).toEqual(["2026-03-10"]);
  expect(tasks[1]).toMatchObject({ category: "Grocery", startDate: "2026-03-10", targetCount: null });
  expect(tasks[2].targetCount).toBe(2);
});

it("auto-clear removes finished one-time tasks of past days once loaded, and keeps the rest", async () => {
  localStorage.setItem("lastScreen", "today");
  await renderApp(
    [
      makeTask({ name: "done yesterday", startDate: "2026-03-09", completedDates: ["2026-03-09"] }),
      makeTask({ name: "done late", startDate: "2026-03-09", completedDates: ["2026-03-10"] }),
      makeTask({ name: "daily", frequency: "Daily", startDate: "2026-03-09", completedDates: ["2026-03-09"] }),
    ],
    { autoClearCompleted: true },
  );
  await userEvent.click(screen.getByRole("button", { name: "Previous day" }));
  expect(rowNames()).toEqual(["done late", "daily"]);
});
