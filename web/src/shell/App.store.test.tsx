// App wired to the data store, over a scripted in-memory backend.
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ComponentType } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { makeTask } from "../store/testing/tasks";
import { AuthContext, type AuthContextValue } from "../session/AuthContext";
import { FakeClient, drain } from "../store/testing/fakeClient";
import { taskToRow } from "../store/mappers";
import type { Change } from "../store/changes";
import { setLeaveSender } from "../store/pageLeave";
import { App } from "./App";
import { todayKey } from "../store/dates";
import { usePlannerState } from "../planner/usePlanner";
import { useProfileState } from "../profile/useProfile";
import { useAccount } from "../session/AccountContext";
import { useThemesState } from "../themes/useThemes";
import type { ScreenId } from "../ui/navigation";

const U = "u-1";
const user = { id: U, email: "ada@example.test" };
const TABLES = ["profiles", "tasks", "trips", "events", "books", "transactions", "custom_themes"];

// Screens stand in as recorders of the state they read.
const seen: Record<string, Record<string, unknown>> = {};
const recorder = (label: string, read: () => object) =>
  function Recorder() {
    seen[label] = read() as Record<string, unknown>;
    return <div data-testid="screen">{label}</div>;
  };
const screens: Partial<Record<ScreenId, ComponentType>> = {
  today: recorder("Today", usePlannerState),
  calendar: recorder("Calendar", usePlannerState),
  profile: recorder("Profile", () => ({ ...useProfileState(), ...useAccount() })),
  settings: recorder("Settings", useAccount),
  themes: recorder("Themes", useThemesState),
};
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- each test reads the answer of the operation it calls
const call = (label: string, op: string, ...args: unknown[]): any =>
  (seen[label][op] as (...a: unknown[]) => unknown)(...args);

function backend() {
  const today = todayKey();
  const tasks = [
    makeTask({ name: "water plants", startDate: today }),
    makeTask({ name: "post letter", startDate: today }),
  ];
  const fake = new FakeClient({
    profiles: [{ id: U, name: "Ada", categories: [], discoverable: false, badges_visible: null }],
    tasks: tasks.map((t) => taskToRow(t, U)),
    trips: [{ id: "trip-1", user_id: U, name: "Lisbon", start_date: null }],
  });
  return { fake, tasks, today };
}

function renderApp(fake: FakeClient, auth: Partial<AuthContextValue> = {}) {
  const value: AuthContextValue = { user, signOut: async () => {}, ...auth };
  const tree = (v: AuthContextValue) => (
    <AuthContext.Provider value={v}>
      <App client={fake} screens={screens} />
    </AuthContext.Provider>
  );
  const view = render(tree(value));
  return { rerender: (v: AuthContextValue) => view.rerender(tree(v)) };
}

const loadedApp = async (fake: FakeClient, auth?: Partial<AuthContextValue>) => {
  const r = renderApp(fake, auth);
  await screen.findByRole("navigation", { name: "Main" });
  return r;
};

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
  for (const k of Object.keys(seen)) delete seen[k];
});

describe("first load", () => {
  it("reads the profile and six collections together, once, and applies them", async () => {
    localStorage.setItem("lastScreen", "calendar");
    const { fake, tasks } = backend();
    fake.hold = true;
    const { rerender } = renderApp(fake);
    await act(drain);
    // All seven reads are open before any is answered.
    expect(fake.held.map((h) => h.request.table).sort()).toEqual([...TABLES].sort());
    expect(screen.getByTestId("loading-screen")).toBeTruthy();
    fake.hold = false;
    await act(async () => {
      while (fake.held.length) fake.release(0);
      await drain();
    });
    await screen.findByRole("navigation", { name: "Main" });
    expect((seen.Calendar.tasks as { id: string }[]).map((t) => t.id)).toEqual(tasks.map((t) => t.id));

    // A new session object for the same user (a token refresh) loads nothing again.
    rerender({ user: { ...user }, signOut: async () => {} });
    await act(drain);
    expect(fake.requests.filter((r) => r.method === "select")).toHaveLength(7);
    // The loaded lists are not written back.
    expect(fake.requests.filter((r) => r.table !== "profiles")).toHaveLength(6);
  });

  it("applies the profile with its defaults and saves, 600 ms later, only what differs from the stored row", async () => {
    vi.useFakeTimers();
    localStorage.setItem("lastScreen", "profile");
    const { fake } = backend();
    renderApp(fake);
    await act(drain);
    expect(seen.Profile).toMatchObject({ name: "Ada", discoverable: false, badgesVisible: true });
    expect(fake.sent("profiles", "update")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(599));
    expect(fake.sent("profiles", "update")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1));
    await act(drain);
    expect(fake.sent("profiles", "update")).toHaveLength(1);
    const [save] = fake.sent("profiles", "update");
    // The stored empty list and missing switch take their defaults; the stored name and switch are not rewritten.
    expect(save.values).toMatchObject({ badges_visible: true });
    expect((save.values as Record<string, unknown>).categories).not.toEqual([]);
    for (const column of ["name", "discoverable", "username"]) expect(save.values).not.toHaveProperty(column);
  });

  it("a legacy theme whose move failed keeps its stored id until the user picks a theme", async () => {
    vi.useFakeTimers();
    localStorage.setItem("lastScreen", "themes");
    const { fake } = backend();
    Object.assign(fake.rows("profiles")[0], { theme_id: "custom", custom_theme: { bgColor: "#101010" } });
    fake.script = (r) =>
      r.table === "custom_themes" && r.method === "insert" ? { error: { message: "down" } } : undefined;
    vi.spyOn(console, "error").mockImplementation(() => {});
    renderApp(fake);
    await act(drain);
    expect(seen.Themes.themeId).toBe("suede");
    await act(async () => vi.advanceTimersByTime(600));
    await act(drain);
    expect(fake.sent("profiles", "update")[0].values).not.toHaveProperty("theme_id");
    act(() => call("Themes", "setThemeId", "ocean"));
    await act(async () => vi.advanceTimersByTime(600));
    await act(drain);
    expect(fake.sent("profiles", "update")[1].values).toMatchObject({ theme_id: "ocean" });
  });

  it("a failed profile read shows the retry and never saves over the stored profile", async () => {
    vi.useFakeTimers();
    const { fake } = backend();
    fake.script = (r) => (r.table === "profiles" ? { error: { message: "down" } } : undefined);
    vi.spyOn(console, "error").mockImplementation(() => {});
    renderApp(fake);
    await act(drain);
    expect(screen.getByText("Your profile could not be loaded.")).toBeTruthy();
    expect(screen.queryByPlaceholderText("Your name")).toBeNull();
    await act(async () => vi.advanceTimersByTime(2000));
    expect(fake.requests.filter((r) => r.method !== "select")).toEqual([]);
    expect(fake.rows("profiles")[0].name).toBe("Ada");
  });

  it("the retry runs the first load again in place, and opens the app once the profile reads", async () => {
    const { fake, tasks } = backend();
    let profileDown = true;
    let tasksDown = false;
    fake.script = (r) =>
      r.method === "select" && ((r.table === "profiles" && profileDown) || (r.table === "tasks" && tasksDown))
        ? { error: { message: "down" } }
        : undefined;
    vi.spyOn(console, "error").mockImplementation(() => {});
    const reload = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, reload });
    renderApp(fake);
    const retry = await screen.findByRole("button", { name: "Retry" });

    // Still down: blocked again, nothing written.
    await userEvent.click(retry);
    await screen.findByRole("button", { name: "Retry" });
    expect(fake.sent("profiles", "select")).toHaveLength(2);

    // The profile reads now while the tasks fail: the tasks of the first round stay, none rewritten.
    profileDown = false;
    tasksDown = true;
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByRole("navigation", { name: "Main" });
    expect(fake.sent("profiles", "select")).toHaveLength(3);
    expect((seen.Today.tasksToday as { id: string }[]).map((t) => t.id).sort()).toEqual(tasks.map((t) => t.id).sort());
    await act(drain);
    expect(fake.requests.filter((r) => r.method !== "select" && r.table !== "profiles")).toEqual([]);
    expect(reload).not.toHaveBeenCalled();
  });
});

describe("collection sync", () => {
  it("a check-off writes exactly that row; a delete removes exactly that row", async () => {
    const { fake, tasks, today } = backend();
    await loadedApp(fake);
    act(() => call("Today", "toggleComplete", tasks[0].id, today));
    await vi.waitFor(() => expect(fake.changeBatches()).toHaveLength(1));
    expect(fake.changeBatches()[0]).toEqual([
      expect.objectContaining({ table: "tasks", id: tasks[0].id, kind: "date_add", value: today }),
    ]);

    act(() => call("Today", "deleteTask", tasks[1].id));
    await vi.waitFor(() => expect(fake.changeBatches()).toHaveLength(2));
    expect(fake.changeBatches()[1]).toEqual([
      expect.objectContaining({ table: "tasks", id: tasks[1].id, kind: "delete" }),
    ]);
    expect(fake.rows("tasks").map((r) => r.id)).toEqual([tasks[0].id]);
    // A trip loaded with no date is not rewritten by the task changes.
    expect(
      fake
        .changeBatches()
        .flat()
        .filter((c) => c.table !== "tasks"),
    ).toEqual([]);
  });

  it("a collection whose read failed offers a retry, writes nothing until read, then keeps what was added", async () => {
    const { fake, today } = backend();
    let down = true;
    fake.script = (r) =>
      r.table === "tasks" && r.method === "select" && down ? { error: { message: "down" } } : undefined;
    vi.spyOn(console, "error").mockImplementation(() => {});
    await loadedApp(fake);
    expect(seen.Today.tasksToday).toEqual([]);
    expect(screen.getByRole("alert").textContent).toContain("Your tasks could not be loaded.");
    act(() => {
      (seen.Today.setForm as (f: unknown) => void)((f: object) => ({ ...f, name: "new one", startDate: today }));
    });
    act(() => call("Today", "addTask"));
    await act(drain);
    expect(fake.changeBatches()).toHaveLength(0);

    down = false;
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    await act(drain);
    expect(screen.queryByRole("alert")).toBeNull();
    expect((seen.Today.tasksToday as { name: string }[]).map((t) => t.name)).toEqual([
      "water plants",
      "post letter",
      "new one",
    ]);
    await vi.waitFor(() => expect(fake.changeBatches()).toHaveLength(1));
    expect(
      fake
        .changeBatches()
        .flat()
        .map((c) => [c.kind, c.values?.name]),
    ).toEqual([["insert", "new one"]]);
    expect(fake.rows("tasks")).toHaveLength(3);
  });
});

describe("sign-out and leaving the page", () => {
  it("waits for a profile edit made just before it to be stored", async () => {
    localStorage.setItem("lastScreen", "profile");
    const { fake } = backend();
    const signOut = vi.fn(async () => {});
    await loadedApp(fake, { signOut });
    fake.hold = true;
    act(() => call("Profile", "setName", "Bea"));
    await userEvent.click(screen.getByText("Sign out"));
    await act(drain);
    // The edit is sent at once instead of 600 ms later, and the session ends only after it landed.
    expect(fake.held.map((h) => [h.request.table, (h.request.values as { name?: string }).name])).toEqual([
      ["profiles", "Bea"],
    ]);
    expect(signOut).not.toHaveBeenCalled();
    await act(async () => {
      fake.release(0);
      await drain();
    });
    expect(signOut).toHaveBeenCalledOnce();
    expect(fake.rows("profiles")[0].name).toBe("Bea");
  });

  it.each([
    [
      "the page turns hidden",
      () => {
        Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      },
    ],
    ["the page is unloaded", () => window.dispatchEvent(new Event("pagehide"))],
  ])("sends a pending profile edit at once when %s", async (_, leave) => {
    localStorage.setItem("lastScreen", "profile");
    const { fake } = backend();
    const batches: Change[][] = [];
    setLeaveSender((changes) => (batches.push(changes), true));
    await loadedApp(fake);
    await vi.waitFor(() => expect(fake.sent("profiles", "update")).toHaveLength(1));
    vi.useFakeTimers();
    act(() => call("Profile", "setName", "Bea"));
    act(leave);
    Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
    window.dispatchEvent(new Event("pageshow"));
    // One batch, sent inside the event: the edit, as a change of the user's profile row.
    expect(batches).toEqual([
      [expect.objectContaining({ table: "profiles", id: U, kind: "update", values: { name: "Bea" } })],
    ]);
    setLeaveSender(null);
  });

  it("still signs out when the backend does not answer in time", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    localStorage.setItem("lastScreen", "profile");
    const { fake } = backend();
    const signOut = vi.fn(async () => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
    await loadedApp(fake, { signOut });
    fake.hold = true;
    act(() => call("Profile", "setName", "Bea"));
    await act(async () => void call("Profile", "signOut"));
    expect(signOut).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(5000));
    await act(drain);
    expect(signOut).toHaveBeenCalledOnce();
  });
});

describe("user name and export", () => {
  it("saves the user name on its own and reports a taken one", async () => {
    localStorage.setItem("lastScreen", "profile");
    const { fake } = backend();
    await loadedApp(fake);
    act(() => call("Profile", "setUsernameDraft", "ada.l "));
    await act(async () => call("Profile", "saveUsername"));
    expect(fake.rows("profiles")[0].username).toBe("ada.l");
    expect(seen.Profile).toMatchObject({
      usernameError: "",
      usernameSaving: false,
      usernameDraft: "ada.l ",
      usernameSaved: "Username saved.",
    });
    // The confirmation belongs to the saved name: typing on takes it away, and a refusal never shows it.
    act(() => call("Profile", "setUsernameDraft", "ada.lx"));
    expect(seen.Profile.usernameSaved).toBe("");

    fake.script = (r) =>
      r.method === "update" && "username" in (r.values as object) ? { error: { code: "23505" } } : undefined;
    vi.spyOn(console, "error").mockImplementation(() => {});
    act(() => call("Profile", "setUsernameDraft", "bea"));
    await act(async () => call("Profile", "saveUsername"));
    expect(seen.Profile.usernameError).toBe("That username is taken.");
    expect(seen.Profile.usernameSaved).toBe("");
    expect(fake.rows("profiles")[0].username).toBe("ada.l");

    fake.script = () => undefined;
    act(() => call("Profile", "setUsernameDraft", ""));
    await act(async () => call("Profile", "saveUsername"));
    expect(seen.Profile).toMatchObject({ usernameError: "", usernameSaved: "Username removed." });
  });

  it("exports what App holds as vantry-export-<today>.json", async () => {
    localStorage.setItem("lastScreen", "settings");
    const { fake, tasks, today } = backend();
    await loadedApp(fake);
    let blob: Blob | null = null;
    URL.createObjectURL = vi.fn((b: Blob) => ((blob = b), "blob:export"));
    URL.revokeObjectURL = vi.fn();
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      expect(this.download).toBe(`vantry-export-${today}.json`);
    });
    act(() => call("Settings", "exportMyData"));
    expect(click).toHaveBeenCalledOnce();
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.readAsText(blob!);
    });
    const data = JSON.parse(text);
    expect(Object.keys(data)).toEqual([
      "exportedAt",
      "profile",
      "tasks",
      "trips",
      "events",
      "books",
      "transactions",
      "customThemes",
    ]);
    expect(data.profile.name).toBe("Ada");
    expect(data.tasks.map((t: { id: string }) => t.id)).toEqual(tasks.map((t) => t.id));
    expect(fake.requests.filter((r) => r.method !== "select" && r.table !== "profiles")).toEqual([]);
  });
});
