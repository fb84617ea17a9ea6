import { local } from "../store/testing/timeZone";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthContext } from "../session/AuthContext";
import { App } from "../shell/App";
import { quoteOfTheDay, selfCareNudges } from "./stats";
import { NotificationsProvider, type Notifications, type NotifPermission } from "../notifications/useNotifications";
import { NotificationBell } from "./TodayHeader";
import { TodayScreen, type TodayScreenProps } from "./TodayScreen";
import { makeTask } from "../store/testing/tasks";
import { renderPlanner, rowNames, rowOf } from "../testing/renderApp";

// Tuesday 10 March 2026, 09:00 in New York, just after the spring-forward change.
const TODAY = "2026-03-10";

beforeAll(() => {
  // The screens format dates in the runtime's default locale; these texts are US English.
  expect(new Intl.DateTimeFormat().resolvedOptions().locale).toBe("en-US");
});
beforeEach(() => vi.useFakeTimers({ now: local(2026, 3, 10, 9, 0), toFake: ["Date"] }));
afterEach(() => vi.useRealTimers());

const dayPanel = () => screen.getByRole("region", { name: "Day" });
const todayButton = () => within(dayPanel()).getByRole("button", { name: "Today" });
const banner = (kind: string) => document.querySelector(`[data-banner="${kind}"]`);

describe("day list", () => {
  it("puts open tasks first, more urgent first, list order otherwise; done tasks last", async () => {
    await renderPlanner([
      makeTask({ name: "low open", urgency: "Low", startDate: TODAY }),
      makeTask({ name: "high done", urgency: "High", startDate: TODAY, completedDates: [TODAY] }),
      makeTask({ name: "medium a", startDate: TODAY }),
      makeTask({ name: "high open", urgency: "High", startDate: TODAY }),
      makeTask({ name: "medium b", startDate: TODAY }),
      makeTask({ name: "low done", urgency: "Low", startDate: TODAY, completedDates: [TODAY] }),
    ]);
    expect(rowNames()).toEqual(["high open", "medium a", "medium b", "low open", "high done", "low done"]);
    expect(rowOf("high done").hasAttribute("data-done")).toBe(true);
    expect(rowOf("high open").hasAttribute("data-done")).toBe(false);
  });

  it("shows category, urgency, a recurring frequency and the due time under the name", async () => {
    await renderPlanner([
      makeTask({
        name: "run",
        category: "Health",
        urgency: "High",
        frequency: "Daily",
        startDate: TODAY,
        dueTime: "07:30",
      }),
      makeTask({ name: "call", category: "Business", urgency: "Low", startDate: TODAY }),
    ]);
    expect(within(rowOf("run")).getByText(/Health/).textContent).toBe("Health • High • Daily • by 07:30");
    expect(within(rowOf("call")).getByText(/Business/).textContent).toBe("Business • Low");
  });

  it("checks a plain task off and back for the shown day", async () => {
    await renderPlanner([makeTask({ name: "water plants", frequency: "Daily", startDate: TODAY })]);
    await userEvent.click(screen.getByRole("button", { name: "Mark water plants done" }));
    expect(rowOf("water plants").hasAttribute("data-done")).toBe(true);
    await userEvent.click(screen.getByRole("button", { name: "Mark water plants not done" }));
    expect(rowOf("water plants").hasAttribute("data-done")).toBe(false);
  });

  it("counts a quantity goal up to its target, then the minus reopens the day", async () => {
    await renderPlanner([makeTask({ name: "sandwiches", startDate: TODAY, targetCount: 5, progress: { [TODAY]: 4 } })]);
    const add = screen.getByRole("button", { name: "Add one to sandwiches" });
    expect(add.textContent).toBe("4");
    expect(within(rowOf("sandwiches")).getByTestId("progress-bar").style.width).toBe("80%");
    expect(within(rowOf("sandwiches")).getByText("4/5")).toBeTruthy();

    await userEvent.click(add);
    expect(rowOf("sandwiches").hasAttribute("data-done")).toBe(true);
    expect(add.textContent).toBe(""); // the check mark
    expect(within(rowOf("sandwiches")).getByTestId("progress-bar").style.width).toBe("100%");
    // A further click keeps the count at the target.
    await userEvent.click(add);
    expect(within(rowOf("sandwiches")).getByText("5/5")).toBeTruthy();

    await userEvent.click(screen.getByRole("button", { name: "Take one from sandwiches" }));
    expect(rowOf("sandwiches").hasAttribute("data-done")).toBe(false);
    expect(add.textContent).toBe("4");
  });

  it("hides the minus at 0 and counts each day apart", async () => {
    await renderPlanner([
      makeTask({
        name: "pushups",
        frequency: "Daily",
        startDate: TODAY,
        targetCount: 2,
        progress: { [TODAY]: 2 },
        completedDates: [TODAY],
      }),
    ]);
    await userEvent.click(screen.getByRole("button", { name: "Next day" }));
    expect(screen.getByRole("button", { name: "Add one to pushups" }).textContent).toBe("0");
    expect(screen.queryByRole("button", { name: "Take one from pushups" })).toBeNull();
    expect(rowOf("pushups").hasAttribute("data-done")).toBe(false);
  });

  it("deletes at once, from every day", async () => {
    const confirm = vi.spyOn(window, "confirm");
    await renderPlanner([
      makeTask({ name: "daily", frequency: "Daily", startDate: TODAY }),
      makeTask({ name: "keep", frequency: "Daily", startDate: TODAY }),
    ]);
    await userEvent.click(screen.getByRole("button", { name: "Delete daily" }));
    expect(rowNames()).toEqual(["keep"]);
    await userEvent.click(screen.getByRole("button", { name: "Next day" }));
    expect(rowNames()).toEqual(["keep"]);
    expect(confirm).not.toHaveBeenCalled();
  });

  it("says so when nothing falls on the day", async () => {
    await renderPlanner([makeTask({ name: "later", startDate: "2026-03-11" })]);
    expect(screen.getByText("Nothing scheduled — add a task below.")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Next day" }));
    expect(rowNames()).toEqual(["later"]);
  });
});

describe("another day selected", () => {
  it("keeps quote, banners and figures on today while the list follows the day; Today returns", async () => {
    await renderPlanner([
      makeTask({ name: "daily", frequency: "Daily", startDate: "2026-03-09", completedDates: ["2026-03-09"] }),
      makeTask({ name: "friday only", startDate: "2026-03-13" }),
    ]);
    const quote = screen.getByRole("region", { name: "Quote of the day" }).textContent;
    expect(quote).toBe(quoteOfTheDay(TODAY));
    expect(within(dayPanel()).queryByRole("button", { name: "Today" })).toBeNull();
    for (let i = 0; i < 3; i += 1) await userEvent.click(screen.getByRole("button", { name: "Next day" }));

    expect(screen.getByTestId("selected-day").textContent).toBe("Friday, March 13");
    expect(rowNames()).toEqual(["daily", "friday only"]);
    expect(screen.getByRole("region", { name: "Quote of the day" }).textContent).toBe(quote);
    expect(banner("open-tasks")?.textContent).toBe("You have 1 task waiting for you today.");
    expect(screen.getByRole("region", { name: "Today's tasks done" }).textContent).toContain("0/1");
    expect(screen.getByRole("region", { name: "This Week's Discipline" }).textContent).toContain(
      "50%1 of 2 tasks completed",
    );

    await userEvent.click(todayButton());
    expect(screen.getByTestId("selected-day").textContent).toBe("Tuesday, March 10");
    await userEvent.click(screen.getByRole("button", { name: "Previous day" }));
    expect(screen.getByTestId("selected-day").textContent).toBe("Monday, March 9");
  });
});

describe("banners", () => {
  it.each([
    [1, "You have 1 task waiting for you today."],
    [2, "You have 2 tasks waiting for you today."],
  ])("%i open task(s): %s", async (n, text) => {
    await renderPlanner(Array.from({ length: n }, () => makeTask({ startDate: TODAY })));
    expect(banner("open-tasks")?.textContent).toBe(text);
  });

  it("checking off the last open task hides the count and celebrates; closing keeps it closed", async () => {
    await renderPlanner([
      makeTask({ name: "done already", startDate: TODAY, completedDates: [TODAY] }),
      makeTask({ name: "last one", startDate: TODAY }),
    ]);
    expect(banner("celebration")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Mark last one done" }));
    expect(banner("open-tasks")).toBeNull();
    expect(banner("celebration")?.textContent).toBe("Everything's done for today. This is what discipline looks like.");
    await userEvent.click(screen.getByRole("button", { name: "Close celebration" }));
    expect(banner("celebration")).toBeNull();
    // Reopening and finishing again celebrates again.
    await userEvent.click(screen.getByRole("button", { name: "Mark last one not done" }));
    expect(banner("celebration")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Mark last one done" }));
    expect(banner("celebration")).not.toBeNull();
  });

  it("names a streak of two or more days", async () => {
    await renderPlanner([
      makeTask({ frequency: "Daily", startDate: "2026-03-08", completedDates: ["2026-03-08", "2026-03-09", TODAY] }),
    ]);
    // Celebrated as soon as the load has finished.
    await vi.waitFor(() =>
      expect(banner("celebration")?.textContent).toBe("Everything's done for today. That's 3 days running."),
    );
  });

  it("dismisses the open-tasks banner and the self-care nudge for the rest of the visit", async () => {
    await renderPlanner([makeTask({ category: "Self-Care", startDate: TODAY }), makeTask({ startDate: TODAY })]);
    expect(selfCareNudges).toContain(banner("nudge")?.textContent);
    await userEvent.click(screen.getByRole("button", { name: "Dismiss nudge" }));
    expect(banner("nudge")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Dismiss reminder" }));
    expect(banner("open-tasks")).toBeNull();
    // Screen changes do not bring them back; they live in App.
    await userEvent.click(within(screen.getByRole("navigation", { name: "Main" })).getByText("Calendar"));
    await userEvent.click(within(screen.getByRole("navigation", { name: "Main" })).getByText("Today"));
    expect(banner("nudge")).toBeNull();
    expect(banner("open-tasks")).toBeNull();
  });

  it("no nudge once the self-care task of today is done", async () => {
    await renderPlanner([makeTask({ name: "bath", category: "Self-Care", startDate: TODAY })]);
    await userEvent.click(screen.getByRole("button", { name: "Mark bath done" }));
    expect(banner("nudge")).toBeNull();
  });

  it("lists the four most recent pairs left undone, oldest first", async () => {
    await renderPlanner([
      makeTask({ name: "walk", frequency: "Daily", startDate: "2026-03-01" }),
      makeTask({ name: "read", frequency: "Daily", startDate: "2026-03-01", completedDates: ["2026-03-08"] }),
    ]);
    const items = within(screen.getByRole("region", { name: "Left undone this week" })).getAllByRole("listitem");
    expect(items.map((li) => li.textContent)).toEqual([
      "read — Sat, Mar 7",
      "walk — Sun, Mar 8",
      "walk — Mon, Mar 9",
      "read — Mon, Mar 9",
    ]);
  });
});

describe("task form", () => {
  const nameInput = () => screen.getByPlaceholderText("Task name") as HTMLInputElement;
  const openForm = () => userEvent.click(screen.getByRole("button", { name: "Add a task" }));

  it("adds a trimmed task, ignores a blank name, and resets for the next one", async () => {
    await renderPlanner([]);
    await openForm();
    expect(document.activeElement).toBe(nameInput());
    await userEvent.type(nameInput(), "   ");
    await userEvent.click(screen.getByRole("button", { name: "Add to list" }));
    expect(rowNames()).toEqual([]);
    expect(nameInput().value).toBe("   ");

    await userEvent.clear(nameInput());
    await userEvent.type(nameInput(), "  buy bread  ");
    await userEvent.click(screen.getByRole("button", { name: "Home" }));
    await userEvent.click(screen.getByRole("button", { name: "High" }));
    await userEvent.click(screen.getByRole("button", { name: "Add to list" }));
    expect(rowNames()).toEqual(["buy bread"]);
    expect(within(rowOf("buy bread")).getByText(/Home/).textContent).toBe("Home • High");
    expect(screen.queryByPlaceholderText("Task name")).toBeNull();
    await openForm();
    expect(screen.getByRole("button", { name: "Home" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Medium" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("labels the date Starts for a daily task and Date otherwise", async () => {
    await renderPlanner([]);
    await openForm();
    expect(screen.getByLabelText("Date")).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Daily" }));
    expect((screen.getByLabelText("Starts") as HTMLInputElement).value).toBe(TODAY);
  });

  it("turns a task into a quantity goal with its target; refuses a target that is not a positive whole number", async () => {
    await renderPlanner([]);
    await openForm();
    const goal = screen.getByRole("checkbox", { name: 'Make it a quantity goal (e.g. "make 5 sandwiches")' });
    await userEvent.click(goal);
    const count = screen.getByPlaceholderText("Target count") as HTMLInputElement;
    expect(count.value).toBe("5");
    expect(goal.getAttribute("aria-checked")).toBe("true");
    await userEvent.type(nameInput(), "bake");

    for (const bad of ["0", "2.5", "-1"]) {
      fireEvent.change(count, { target: { value: bad } });
      fireEvent.submit(screen.getByRole("form", { name: "Task form" }));
      expect(rowNames()).toEqual([]);
    }
    fireEvent.change(count, { target: { value: "3" } });
    await userEvent.click(screen.getByRole("button", { name: "Add to list" }));
    expect(screen.getByRole("button", { name: "Add one to bake" }).textContent).toBe("0");
    expect(within(rowOf("bake")).getByText("0/3")).toBeTruthy();
  });

  it("emptying the target turns the goal off", async () => {
    await renderPlanner([]);
    await openForm();
    const goal = screen.getByRole("checkbox", { name: /quantity goal/ });
    await userEvent.click(goal);
    await userEvent.clear(screen.getByPlaceholderText("Target count"));
    expect(goal.getAttribute("aria-checked")).toBe("false");
    expect(screen.queryByPlaceholderText("Target count")).toBeNull();
    await userEvent.type(nameInput(), "plain");
    await userEvent.click(screen.getByRole("button", { name: "Add to list" }));
    expect(screen.getByRole("button", { name: "Mark plain done" })).toBeTruthy();
  });

  it("adds a new category by Enter without submitting, selects it, and ignores one that exists", async () => {
    await renderPlanner([]);
    await openForm();
    await userEvent.type(nameInput(), "draft stays");
    await userEvent.click(screen.getByRole("button", { name: "+ New" }));
    await userEvent.type(screen.getByPlaceholderText("Category"), "  Reading  {Enter}");
    expect(screen.getByRole("button", { name: "Reading" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.queryByPlaceholderText("Category")).toBeNull();
    expect(rowNames()).toEqual([]);

    await userEvent.click(screen.getByRole("button", { name: "+ New" }));
    await userEvent.type(screen.getByPlaceholderText("Category"), "Health");
    await userEvent.click(screen.getByRole("button", { name: "Add category" }));
    expect(screen.getAllByRole("button", { name: "Health" })).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Reading" }).getAttribute("aria-pressed")).toBe("true");
    expect(nameInput().value).toBe("draft stays");
  });

  it("bounds the name and a new category to the lengths the tables keep", async () => {
    await renderPlanner([]);
    await openForm();
    expect(nameInput().maxLength).toBe(200);
    await userEvent.click(screen.getByRole("button", { name: "+ New" }));
    expect((screen.getByPlaceholderText("Category") as HTMLInputElement).maxLength).toBe(100);
  });

  it("edits a task: blank date becomes today, a blank name changes nothing, cancel leaves adding mode", async () => {
    await renderPlanner([makeTask({ name: "dentist", startDate: "2026-03-12", dueTime: "14:00", targetCount: 2 })]);
    await userEvent.click(screen.getByRole("button", { name: "Next day" }));
    await userEvent.click(screen.getByRole("button", { name: "Next day" }));
    await userEvent.click(screen.getByRole("button", { name: "Edit dentist" }));
    expect(nameInput().value).toBe("dentist");
    expect((screen.getByLabelText("Due by (optional)") as HTMLInputElement).value).toBe("14:00");
    expect((screen.getByPlaceholderText("Target count") as HTMLInputElement).value).toBe("2");

    await userEvent.clear(nameInput());
    await userEvent.type(nameInput(), "  ");
    await userEvent.click(screen.getByRole("button", { name: "Save changes" }));
    expect(screen.getByRole("button", { name: "Save changes" })).toBeTruthy();
    expect(rowNames()).toEqual(["dentist"]);

    await userEvent.clear(nameInput());
    await userEvent.type(nameInput(), " dentist at 2 ");
    fireEvent.change(screen.getByLabelText("Date"), { target: { value: "" } });
    await userEvent.click(screen.getByRole("button", { name: "Save changes" }));
    expect(rowNames()).toEqual([]);
    await userEvent.click(todayButton());
    expect(rowNames()).toEqual(["dentist at 2"]);

    // The form is hidden with an empty name and opens again in adding mode.
    await openForm();
    expect(nameInput().value).toBe("");
    expect(screen.getByRole("button", { name: "Add to list" })).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Edit dentist at 2" }));
    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await openForm();
    expect(nameInput().value).toBe("dentist at 2");
    expect(screen.getByRole("button", { name: "Add to list" })).toBeTruthy();
  });
});

describe("header and share card", () => {
  const notifications = (over: Partial<Notifications>): Notifications => ({
    notifPermission: "default",
    pushSubscribed: false,
    requestNotifications: async () => {},
    toggleNotifications: async () => {},
    forgetBrowser: async () => {},
    ...over,
  });

  it.each<[NotifPermission, boolean, string | null]>([
    ["default", false, "Enable notifications"],
    ["denied", false, "Enable notifications"],
    ["granted", true, "Turn off notifications"],
    ["unsupported", false, null],
  ])("bell with permission %s, subscribed %s: %s", async (permission, subscribed, title) => {
    const toggle = vi.fn(async () => {});
    render(
      <NotificationsProvider
        value={notifications({ notifPermission: permission, pushSubscribed: subscribed, toggleNotifications: toggle })}
      >
        <NotificationBell />
      </NotificationsProvider>,
    );
    const bell = screen.queryByRole("button", { name: /notifications/ });
    if (title === null) return expect(bell).toBeNull();
    expect(bell?.getAttribute("title")).toBe(title);
    await userEvent.click(bell!);
    expect(toggle).toHaveBeenCalledTimes(1);
  });

  it("the greeting follows the hour", async () => {
    vi.setSystemTime(local(2026, 3, 10, 18, 0));
    await renderPlanner([]);
    expect(screen.getByText("Good evening")).toBeTruthy();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Ada's Vantry");
  });

  /** App opened on Today, the screen given these properties. */
  async function renderToday(props: TodayScreenProps) {
    const Today = () => <TodayScreen {...props} />;
    render(
      <AuthContext.Provider value={{ user: { id: "u-1", email: "ada@example.test" }, signOut: async () => {} }}>
        <App
          screens={{ today: Today }}
          loadInitialData={async () => ({ profile: { name: "Ada" }, tasks: [] })}
          saveProfile={async () => {}}
        />
      </AuthContext.Provider>,
    );
    await screen.findByRole("navigation", { name: "Main" });
    await act(async () => {});
  }

  it.each([
    [0.39, true],
    [0.4, false],
  ])("share card with draw %s shown: %s, until dismissed", async (draw, shown) => {
    localStorage.setItem("lastScreen", "today");
    const random = vi.fn(() => draw);
    const ShareCard = ({ onDismiss }: { onDismiss: () => void }) => <button onClick={onDismiss}>share card</button>;
    await renderToday({ random, ShareCard });
    // Another render of the same visit draws nothing new.
    await userEvent.click(screen.getByRole("button", { name: "Add a task" }));
    expect(random).toHaveBeenCalledTimes(1);
    const card = screen.queryByRole("button", { name: "share card" });
    expect(!!card).toBe(shown);
    if (!card) return;
    await userEvent.click(card);
    expect(screen.queryByRole("button", { name: "share card" })).toBeNull();
  });

  it.each([
    [0, true],
    [0.99, false],
  ])("unless given another, the card drawn (draw %s: %s) is the friends' invitation", async (draw, shown) => {
    localStorage.setItem("lastScreen", "today");
    await renderToday({ random: () => draw });
    expect(!!screen.queryByText("Know someone who'd like this? Invite them to Vantry.")).toBe(shown);
    expect(!!screen.queryByRole("button", { name: "Share Vantry" })).toBe(shown);
    if (!shown) expect(screen.queryByText(/share/i)).toBeNull();
  });
});

it("follows the today key across midnight", async () => {
  vi.useRealTimers();
  vi.useFakeTimers({ now: local(2026, 3, 10, 23, 59), shouldAdvanceTime: true });
  await renderPlanner([makeTask({ name: "wed", startDate: "2026-03-11" })]);
  expect(banner("open-tasks")).toBeNull();
  await act(() => vi.advanceTimersByTimeAsync(2 * 60_000));
  // Today's figures moved; the shown day stays where the user left it.
  expect(banner("open-tasks")?.textContent).toBe("You have 1 task waiting for you today.");
  expect(screen.getByRole("region", { name: "Quote of the day" }).textContent).toBe(quoteOfTheDay("2026-03-11"));
  expect(screen.getByTestId("selected-day").textContent).toBe("Tuesday, March 10");
  await userEvent.click(todayButton());
  expect(rowNames()).toEqual(["wed"]);
});
