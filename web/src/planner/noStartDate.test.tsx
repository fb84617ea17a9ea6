import { local } from "../store/testing/timeZone";
import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { makeTask } from "../store/testing/tasks";
import { renderPlanner } from "../testing/renderApp";

beforeEach(() => vi.useFakeTimers({ now: local(2026, 3, 10, 9, 0), toFake: ["Date"] }));
afterEach(() => vi.useRealTimers());

// Stored rows may lack a start date; such a task is never scheduled, and no screen trips over it.
it("a task with an empty start date shows on no screen and counts in no figure", async () => {
  const errors = vi.spyOn(console, "error");
  const undated = [
    makeTask({
      name: "ghost daily",
      frequency: "Daily",
      startDate: "",
      completedDates: ["2026-03-09"],
      category: "Self-Care",
    }),
    makeTask({ name: "ghost count", frequency: "Weekly", startDate: "", targetCount: 3 }),
  ];
  await renderPlanner([...undated, makeTask({ name: "real", startDate: "2026-03-10" })]);
  const nav = within(screen.getByRole("navigation", { name: "Main" }));

  expect(screen.queryByText(/ghost/)).toBeNull();
  expect(document.querySelector('[data-banner="open-tasks"]')?.textContent).toBe(
    "You have 1 task waiting for you today.",
  );
  expect(document.querySelector('[data-banner="nudge"]')).toBeNull();
  expect(screen.getByRole("region", { name: "This Week's Discipline" }).textContent).toContain(
    "0 of 1 tasks completed",
  );
  await userEvent.click(screen.getByRole("button", { name: "Previous day" }));
  expect(screen.getByText("Nothing scheduled — add a task below.")).toBeTruthy();

  // Calendar and Recap arrive in chunks of their own: each is awaited as it opens.
  await userEvent.click(nav.getByText("Calendar"));
  expect(await screen.findByText("• real")).toBeTruthy();
  expect(screen.queryByText(/ghost/)).toBeNull();

  await userEvent.click(nav.getByText("Recap"));
  expect(
    within(await screen.findByRole("region", { name: "Last Week, For Reference" })).getByText(
      "0 of 0 tasks completed — 0%",
    ),
  ).toBeTruthy();
  expect(within(screen.getByRole("region", { name: "Best Category" })).getByText("—")).toBeTruthy();

  expect(screen.queryByRole("alert")).toBeNull();
  expect(errors).not.toHaveBeenCalled();
});
