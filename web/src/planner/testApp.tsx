// Renders the real App around a given task list, opened on a given screen, for the
// planner screens' tests.
import { act, render, screen } from "@testing-library/react";
import { AuthContext } from "../session/AuthContext";
import { App } from "../shell/App";
import type { Task } from "../store/tasks";

export async function renderPlanner(tasks: Task[], screenId = "today") {
  localStorage.setItem("lastScreen", screenId);
  render(
    <AuthContext.Provider value={{ user: { id: "u-1", email: "ada@example.test" }, signOut: async () => {} }}>
      <App
        loadInitialData={async () => ({
          profile: { name: "Ada" },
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
  // The load resolves outside act: let App's effects (celebration, auto-clear) settle.
  await act(async () => {});
}

/** Names of the day's rows, top to bottom (read from their edit buttons). */
export const rowNames = (): string[] =>
  screen.queryAllByRole("button", { name: /^Edit / }).map((b) => b.getAttribute("aria-label")!.slice("Edit ".length));

/** The list item of the row named `name`. */
export const rowOf = (name: string): HTMLElement => screen.getByRole("button", { name: `Edit ${name}` }).closest("li")!;
