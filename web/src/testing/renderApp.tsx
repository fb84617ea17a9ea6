// Renders the real App (its providers and every feature's state) around given data, opened on a
// given screen: the way screen tests see a screen as the user does.
import { act, render, screen, waitFor } from "@testing-library/react";
import { expect } from "vitest";
import { AuthContext } from "../session/AuthContext";
import type { InitialData } from "../backend/dataSource";
import { App } from "../shell/App";
import type { ScreenId } from "../ui/navigation";
import type { Task } from "../store/tasks";

export type AppData = Omit<InitialData, "profile"> & { profile?: InitialData["profile"] };

export async function renderApp(screenId: ScreenId, data: AppData = {}) {
  localStorage.setItem("lastScreen", screenId);
  render(
    <AuthContext.Provider value={{ user: { id: "u-1", email: "ada@example.test" }, signOut: async () => {} }}>
      <App
        loadInitialData={async () => ({
          profile: { name: "Ada" },
          customThemes: [],
          tasks: [],
          trips: [],
          events: [],
          books: [],
          transactions: [],
          ...data,
        })}
        saveProfile={async () => {}}
      />
    </AuthContext.Provider>,
  );
  await screen.findByRole("navigation", { name: "Main" });
  // A screen other than Today arrives in a chunk of its own: wait until it is drawn.
  await waitFor(() => expect(document.querySelector("[data-screen-loading]")).toBeNull());
  // The load resolves outside act: let App's effects (celebration, auto-clear) settle.
  await act(async () => {});
}

/** The planner's screens around a task list. */
export const renderPlanner = (tasks: Task[], screenId: ScreenId = "today") => renderApp(screenId, { tasks });

/** Names of the day's rows, top to bottom (read from their edit buttons). */
export const rowNames = (): string[] =>
  screen.queryAllByRole("button", { name: /^Edit / }).map((b) => b.getAttribute("aria-label")!.slice("Edit ".length));

/** The list item of the row named `name`. */
export const rowOf = (name: string): HTMLElement => screen.getByRole("button", { name: `Edit ${name}` }).closest("li")!;
