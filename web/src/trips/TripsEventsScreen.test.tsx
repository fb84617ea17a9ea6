import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { CallGenerate, Suggestion } from "../ai/suggestions";
import { ListScreenProviders, type ListScreenProvidersProps } from "../lists/testing/ListScreenProviders";
import { addDays, formatShortDate, todayKey } from "../store/dates";
import * as taskOps from "../planner/operations";
import type { Task } from "../store/tasks";
import type { Event } from "../store/mappers";
import { TripsEventsScreen } from "./TripsEventsScreen";
import { CHECKLIST_FALLBACK_ERROR } from "./useChecklist";

const today = todayKey();

// The screen on the real planner and trips operations, holding the lists in state.
function Harness({
  mode,
  ...given
}: { mode: "trip" | "event" } & Omit<ListScreenProvidersProps, "today" | "children">) {
  return (
    <ListScreenProviders today={today} {...given}>
      <TripsEventsScreen mode={mode} />
    </ListScreenProviders>
  );
}

const createContainer = (name: string, date: string, placeholder = "e.g. Lisbon", button = "Create Trip") => {
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value: name } });
  fireEvent.change(screen.getByLabelText("Date"), { target: { value: date } });
  fireEvent.click(screen.getByRole("button", { name: button }));
};

describe("TripsEventsScreen, list and detail", () => {
  it("a new trip 12 days ahead opens at once with its countdown; the list reads 12d away", () => {
    render(<Harness mode="trip" />);
    expect(screen.getByText("No travel yet — create your first trip below.")).toBeTruthy();
    const date = addDays(today, 12);
    createContainer("  Lisbon ", date);
    expect(screen.getByRole("heading", { name: "Lisbon" })).toBeTruthy();
    expect(screen.getByTestId("container-when").textContent).toBe(`${formatShortDate(date)} · 12 days away`);
    expect(screen.queryByRole("region", { name: "Generate a Checklist" })).toBeNull();
    // The share dialog opens on the trip's list and closes again.
    fireEvent.click(screen.getByRole("button", { name: "Share" }));
    expect(screen.getByRole("dialog", { name: 'Share "Lisbon"' })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /All Travel/ }));
    expect(screen.getByRole("button", { name: /Lisbon/ }).textContent).toContain("12d away");
  });

  it.each([
    ["today", 0, "Today", "Today"],
    ["three days ago", -3, "Past", "3 days ago"],
  ])("a trip dated %s reads %s in the list and %s in the detail", (_what, offset, inList, inDetail) => {
    const date = addDays(today, offset);
    render(<Harness mode="trip" trips={[{ id: "t1", name: "Porto", startDate: date }]} />);
    const row = screen.getByRole("button", { name: /Porto/ });
    expect(row.textContent).toContain(inList);
    fireEvent.click(row);
    expect(screen.getByTestId("container-when").textContent).toBe(`${formatShortDate(date)} · ${inDetail}`);
  });

  it("sorts by date, earliest first; equal dates keep their order; a container without a date shows no countdown", () => {
    const events: Event[] = [
      { id: "a", name: "Late", date: addDays(today, 9) },
      { id: "b", name: "Undated", date: "" },
      { id: "c", name: "Same one", date: addDays(today, 2) },
      { id: "d", name: "Same two", date: addDays(today, 2) },
      { id: "e", name: "Missing", date: null },
    ];
    render(<Harness mode="event" events={events} />);
    const names = within(screen.getByRole("list", { name: "Events" }))
      .getAllByRole("button")
      .map((b) => b.querySelector("span span")!.textContent);
    expect(names).toEqual(["Same one", "Same two", "Late", "Undated", "Missing"]);
    fireEvent.click(screen.getByRole("button", { name: /Missing/ }));
    expect(screen.getByRole("heading", { name: "Missing" })).toBeTruthy();
    expect(screen.queryByTestId("container-when")).toBeNull();
  });

  it("a trip created without a date gets today's", () => {
    render(<Harness mode="trip" />);
    createContainer("Lisbon", "");
    expect(screen.getByTestId("container-when").textContent).toBe(`${formatShortDate(today)} · Today`);
  });

  it("linked tasks: added with the link, open before done then by urgency, ticked on their own start date", () => {
    const yesterday = addDays(today, -1);
    const old = taskOps.newCategoryTask(
      "Travel",
      { name: "Old", urgency: "Low", frequency: "One-time", startDate: yesterday, tripId: "t1" },
      today,
    );
    const other = taskOps.newCategoryTask(
      "Travel",
      { name: "Elsewhere", urgency: "High", frequency: "One-time", tripId: "t2" },
      today,
    );
    let seen: Task[] = [];
    render(
      <Harness
        mode="trip"
        trips={[{ id: "t1", name: "Lisbon", startDate: today }]}
        tasks={[old, other]}
        onTasks={(t) => (seen = t)}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: /Lisbon/ }));
    const add = (name: string, urgency: string) => {
      fireEvent.click(screen.getByRole("button", { name: "Add task" }));
      fireEvent.change(screen.getByPlaceholderText("Task name"), { target: { value: name } });
      fireEvent.click(screen.getByRole("button", { name: urgency }));
      fireEvent.click(screen.getByRole("button", { name: "Add" }));
    };
    add("Passport", "High");
    add("Sunscreen", "Low");
    const linked = within(screen.getByRole("region", { name: "Linked tasks" }));
    const order = () => linked.getAllByRole("button", { name: /^Mark / }).map((b) => b.getAttribute("aria-label"));
    expect(order()).toEqual(["Mark Passport done", "Mark Old done", "Mark Sunscreen done"]);
    expect(seen.find((t) => t.name === "Passport")).toMatchObject({
      category: "Travel",
      tripId: "t1",
      eventId: null,
      frequency: "One-time",
      startDate: today,
    });
    fireEvent.click(linked.getByRole("button", { name: "Mark Old done" }));
    // Judged on its own (past) start date, it stays done.
    expect(seen.find((t) => t.name === "Old")!.completedDates).toEqual([yesterday]);
    expect(order()).toEqual(["Mark Passport done", "Mark Sunscreen done", "Mark Old not done"]);
    fireEvent.click(linked.getByRole("button", { name: "Edit Sunscreen" }));
    expect((screen.getByPlaceholderText("Task name") as HTMLInputElement).maxLength).toBe(200);
    fireEvent.change(screen.getByPlaceholderText("Task name"), { target: { value: " SPF 50 " } });
    fireEvent.click(screen.getByRole("button", { name: "Save changes" }));
    expect(order()).toEqual(["Mark Passport done", "Mark SPF 50 done", "Mark Old not done"]);
    expect(linked.queryByText("Elsewhere")).toBeNull();
  });
});

describe("TripsEventsScreen, event checklist", () => {
  const event: Event = { id: "e1", name: "Sam's Birthday", date: today };
  const second: Event = { id: "e2", name: "Picnic", date: addDays(today, 1) };

  const askChecklist = (prompt = "backyard party") => {
    fireEvent.change(
      screen.getByPlaceholderText("e.g. a backyard 40th birthday party for 30 people, casual, evening"),
      { target: { value: prompt } },
    );
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
  };

  it("sends the event's name; adds items with a known urgency or Medium, dated today, linked; the others stay", async () => {
    const generate = vi.fn<CallGenerate>(async () => [
      { name: "Cake", urgency: "High" },
      { name: "Balloons", urgency: "Urgent" },
      { name: "Music" },
    ]);
    let seen: Task[] = [];
    render(<Harness mode="event" events={[event]} callGenerate={generate} onTasks={(t) => (seen = t)} />);
    fireEvent.click(screen.getByRole("button", { name: /Sam's Birthday/ }));
    expect(screen.getByRole("button", { name: "Generate" }).hasAttribute("disabled")).toBe(true);
    await act(async () => askChecklist(" backyard party "));
    expect(generate).toHaveBeenCalledWith("checklist", " backyard party ", "Sam's Birthday");
    const addButton = screen.getByRole("button", { name: "Add Balloons" });
    fireEvent.click(addButton);
    fireEvent.click(addButton);
    fireEvent.click(screen.getByRole("button", { name: "Add Cake" }));
    expect(seen.map((t) => [t.name, t.urgency, t.category, t.eventId, t.frequency, t.startDate])).toEqual([
      ["Balloons", "Medium", "Events", "e1", "One-time", today],
      ["Cake", "High", "Events", "e1", "One-time", today],
    ]);
    expect(within(screen.getByRole("list", { name: "Checklist suggestions" })).getByText("Music")).toBeTruthy();
  });

  it.each([
    ["the failure's message", new Error("Generation failed"), "Generation failed"],
    ["the failure's message when signed out", new Error("Not signed in"), "Not signed in"],
    ["the screen's own text for an empty message", new Error(""), CHECKLIST_FALLBACK_ERROR],
  ])("a failed checklist shows %s", async (_what, failure, shown) => {
    render(
      <Harness
        mode="event"
        events={[event]}
        callGenerate={async () => {
          throw failure;
        }}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: /Sam's Birthday/ }));
    await act(async () => askChecklist());
    expect(screen.getByRole("alert").textContent).toBe(shown);
    expect(screen.getByRole("button", { name: "Generate" }).hasAttribute("disabled")).toBe(false);
  });

  it("a late reply for another event is dropped; opening another event clears the suggestions", async () => {
    let answer: (list: Suggestion[]) => void = () => {};
    const generate: CallGenerate = () => new Promise((r) => (answer = r));
    render(<Harness mode="event" events={[event, second]} callGenerate={generate} />);
    fireEvent.click(screen.getByRole("button", { name: /Sam's Birthday/ }));
    await act(async () => askChecklist());
    expect(screen.getByRole("button", { name: /Thinking/ })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /All Events/ }));
    fireEvent.click(screen.getByRole("button", { name: /Picnic/ }));
    await act(async () => answer([{ name: "Cake", urgency: "High" }]));
    expect(screen.queryByRole("list", { name: "Checklist suggestions" })).toBeNull();
    expect(screen.getByRole("button", { name: "Generate" })).toBeTruthy();

    // A reply kept for the open event is cleared when another one opens.
    await act(async () => askChecklist());
    await act(async () => answer([{ name: "Blanket" }]));
    expect(screen.getByText("Blanket")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /All Events/ }));
    fireEvent.click(screen.getByRole("button", { name: /Sam's Birthday/ }));
    expect(screen.queryByText("Blanket")).toBeNull();
  });
});
