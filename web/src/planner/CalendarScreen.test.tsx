import { local } from "../store/testing/timeZone";
import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CalendarScreen } from "./CalendarScreen";
import { computeMonthWeeks, computeWeekKeys } from "../store/dates";
import { makeTask } from "../store/testing/tasks";
import { renderPlanner } from "../testing/renderApp";
import { renderWithPlanner } from "./testing/renderWithPlanner";

afterEach(() => vi.useRealTimers());

// The week of Tuesday 10 March 2026: Sunday 8 to Saturday 14.
const TODAY = "2026-03-10";
const WEEK = computeWeekKeys(TODAY);
const cell = (key: string) => screen.getByRole("region", { name: key });
const cellTasks = (key: string) =>
  within(cell(key))
    .queryAllByRole("listitem")
    .map((li) => li.textContent);

describe("week grid", () => {
  it("lists a daily task from its start day on, done or not", () => {
    const tasks = [
      makeTask({ name: "stretch", frequency: "Daily", startDate: "2026-03-11", completedDates: ["2026-03-12"] }),
    ];
    renderWithPlanner(<CalendarScreen />, { tasks, today: TODAY });
    expect(WEEK.map((k) => cellTasks(k).length)).toEqual([0, 0, 0, 1, 1, 1, 1]);
    expect(cellTasks("2026-03-12")).toEqual(["• stretch"]);
    expect(within(cell("2026-03-08")).getByText("Sun, Mar 8")).toBeTruthy();
  });

  it("shows the first three of the list on a busy day", () => {
    const tasks = ["a", "b", "c", "d", "e"].map((name) => makeTask({ name, startDate: "2026-03-13" }));
    renderWithPlanner(<CalendarScreen />, { tasks, today: TODAY });
    expect(cellTasks("2026-03-13")).toEqual(["• a", "• b", "• c"]);
  });

  it("lights the current mode's pill and switches to the other", async () => {
    renderWithPlanner(<CalendarScreen />, { today: TODAY });
    const pill = (name: string) => screen.getByRole("button", { name });
    expect([pill("Weekly"), pill("Monthly")].map((b) => b.getAttribute("aria-pressed"))).toEqual(["true", "false"]);
    await userEvent.click(pill("Monthly"));
    expect([pill("Weekly"), pill("Monthly")].map((b) => b.getAttribute("aria-pressed"))).toEqual(["false", "true"]);
    expect(screen.getByTestId("month-grid")).toBeTruthy();
  });
});

describe("month grid", () => {
  it("shows the current month in whole weeks, each day with the week's rule", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(local(2026, 3, 10, 9));
    const tasks = [
      makeTask({ name: "stretch", frequency: "Daily", startDate: "2026-03-11", completedDates: ["2026-03-12"] }),
      ...["a", "b", "c", "d"].map((name) => makeTask({ name, startDate: "2026-03-31" })),
      makeTask({ name: "april", startDate: "2026-04-01" }),
    ];
    renderWithPlanner(<CalendarScreen />, { tasks, today: TODAY });
    await userEvent.click(screen.getByRole("button", { name: "Monthly" }));
    expect(screen.getByText("March 2026")).toBeTruthy();
    // 1 March 2026 is a Sunday; the 31st a Tuesday: five weeks, the last one cut after the 31st.
    const days = screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"));
    expect(days).toHaveLength(31);
    expect([days[0], days[30]]).toEqual(["2026-03-01", "2026-03-31"]);
    expect(screen.getByTestId("month-grid").children).toHaveLength(35);
    expect(cellTasks("2026-03-10")).toEqual([]);
    expect(cellTasks("2026-03-12")).toEqual(["• stretch"]);
    expect(cellTasks("2026-03-31")).toEqual(["• stretch", "• a", "• b"]);
    expect(screen.queryByText("• april")).toBeNull();
  });

  it("has its own caption, a weekday header and steps through the months, across the year", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(local(2026, 12, 17, 9));
    const tasks = [
      makeTask({ name: "new year", startDate: "2027-01-01" }),
      makeTask({ name: "autumn", startDate: "2026-11-30" }),
    ];
    renderWithPlanner(<CalendarScreen />, { tasks, today: "2026-12-17" });
    expect(screen.getByText("Your Week, At a Glance")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Monthly" }));
    expect(screen.getByText("Your Month, At a Glance")).toBeTruthy();
    expect(screen.queryByText("Your Week, At a Glance")).toBeNull();
    expect(Array.from(screen.getByTestId("month-weekdays").children, (d) => d.textContent)).toEqual([
      "Sun",
      "Mon",
      "Tue",
      "Wed",
      "Thu",
      "Fri",
      "Sat",
    ]);
    const next = screen.getByRole("button", { name: "Next month" });
    const previous = screen.getByRole("button", { name: "Previous month" });
    await userEvent.click(next);
    expect(screen.getByText("January 2027")).toBeTruthy();
    expect(cellTasks("2027-01-01")).toEqual(["• new year"]);
    await userEvent.click(previous);
    await userEvent.click(previous);
    expect(screen.getByText("November 2026")).toBeTruthy();
    expect(cellTasks("2026-11-30")).toEqual(["• autumn"]);
    expect(screen.getAllByRole("region")).toHaveLength(30);
  });

  it.each([
    ["2026-02-14", 4, "2026-02-01", "2026-02-28"],
    ["2026-05-31", 6, null, null],
    ["2026-08-01", 6, null, null],
  ])("the month of %s takes %i weeks", (day, count, first, last) => {
    const weeks = computeMonthWeeks(day);
    expect(weeks).toHaveLength(count);
    expect(weeks.every((w) => w.length === 7)).toBe(true);
    const keys = weeks.flat().filter(Boolean);
    expect(keys).toHaveLength(new Date(Number(day.slice(0, 4)), Number(day.slice(5, 7)), 0).getDate());
    if (first) expect([weeks[0][0], weeks.at(-1)![6]]).toEqual([first, last]);
  });
});

describe("in App", () => {
  it("keeps the week it opened in past Saturday midnight", async () => {
    vi.useFakeTimers({ now: local(2026, 3, 14, 23, 59), shouldAdvanceTime: true });
    await renderPlanner([makeTask({ name: "sunday thing", startDate: "2026-03-15" })], "calendar");
    expect(screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"))).toEqual(WEEK);
    await act(() => vi.advanceTimersByTimeAsync(2 * 60_000));
    expect(screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"))).toEqual(WEEK);
  });

  it("a fresh window on a Sunday starts the week on that day", async () => {
    vi.useFakeTimers({ now: local(2026, 3, 15, 8, 0), toFake: ["Date"] });
    await renderPlanner([makeTask({ name: "sunday thing", startDate: "2026-03-15" })], "calendar");
    const keys = screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"));
    expect(keys[0]).toBe("2026-03-15");
    expect(keys[6]).toBe("2026-03-21");
    expect(cellTasks("2026-03-15")).toEqual(["• sunday thing"]);
  });

  it("mode survives a change of screen", async () => {
    vi.useFakeTimers({ now: local(2026, 3, 10, 9, 0), toFake: ["Date"] });
    await renderPlanner([], "calendar");
    await userEvent.click(screen.getByRole("button", { name: "Monthly" }));
    const nav = within(screen.getByRole("navigation", { name: "Main" }));
    await userEvent.click(nav.getByText("Today"));
    await userEvent.click(nav.getByText("Calendar"));
    expect(screen.getByRole("button", { name: "Monthly" }).getAttribute("aria-pressed")).toBe("true");
  });
});
