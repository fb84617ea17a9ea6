import { local } from "../store/testing/timeZone";
import { render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { weeklyRecap, type WeeklyRecap } from "./stats";
import { makeTask } from "../store/testing/tasks";
import { renderPlanner } from "../testing/renderApp";
import { RecapFigures } from "./WeeklyRecapScreen";

const TODAY = "2026-03-10";
beforeEach(() => vi.useFakeTimers({ now: local(2026, 3, 10, 9, 0), toFake: ["Date"] }));
afterEach(() => vi.useRealTimers());

const card = (name: string) => screen.getByRole("region", { name });
const week = (pct: number, scheduled = 0, completed = 0, bestCategory: string | null = null) => ({
  scheduled,
  completed,
  pct,
  bestCategory,
});

describe("figures", () => {
  it.each<[string, WeeklyRecap, string, string, string, string]>([
    ["no tasks", weeklyRecap([], TODAY), "0%", "up", "0 pts vs last week", "0 of 0 tasks completed — 0%"],
    [
      "a drop of 12",
      { thisWeek: week(80, 10, 8, "Home"), lastWeek: week(92, 25, 23), trend: -12 },
      "80%",
      "down",
      "12 pts vs last week",
      "23 of 25 tasks completed — 92%",
    ],
    [
      "a rise of 5",
      { thisWeek: week(55, 20, 11, "Health"), lastWeek: week(50, 2, 1), trend: 5 },
      "55%",
      "up",
      "5 pts vs last week",
      "1 of 2 tasks completed — 50%",
    ],
  ])("%s", (_, recap, pct, direction, trendText, reference) => {
    render(<RecapFigures recap={recap} />);
    expect(within(card("This Week")).getByText(pct)).toBeTruthy();
    const trend = screen.getByTestId("trend");
    expect(trend.textContent?.trim()).toBe(trendText);
    expect(trend.getAttribute("data-trend")).toBe(direction);
    expect(trend.style.color).toBe(direction === "up" ? "rgb(124, 148, 112)" : "rgb(196, 103, 74)");
    expect(within(card("Best Category")).getByText(recap.thisWeek.bestCategory ?? "—")).toBeTruthy();
    expect(within(card("Last Week, For Reference")).getByText(reference)).toBeTruthy();
  });
});

describe("in App", () => {
  // Home was completed more recently than Health: Home carries a tied week, whatever the list order.
  const home = () =>
    makeTask({ category: "Home", frequency: "Daily", startDate: "2026-03-01", completedDates: ["2026-03-09"] });
  const health = () =>
    makeTask({ category: "Health", frequency: "Daily", startDate: "2026-03-01", completedDates: ["2026-03-07"] });

  it.each([
    ["Home listed first", () => [home(), health()]],
    ["Health listed first", () => [health(), home()]],
  ])("a tie goes to the more recent completion (%s)", async (_, tasks) => {
    await renderPlanner(tasks(), "recap");
    expect(within(card("Best Category")).getByText("Home")).toBeTruthy();
    // Two daily tasks over seven days, two done: 14%; last week they started on day 9 back.
    expect(within(card("This Week")).getByText("14%")).toBeTruthy();
    expect(within(card("Last Week, For Reference")).getByText("0 of 6 tasks completed — 0%")).toBeTruthy();
  });
});
