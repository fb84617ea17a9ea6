import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { deferred, fakeBackend, resetFakeBackend } from "../backend/testing/fakeSessionBackend";

// The screen reaches the backend only through `backendClient`: the blocked list by rpc, unblocking by a
// delete on `blocked_users`, and the two-factor card through `auth.mfa`.
const backend = vi.hoisted(() => ({ rpc: vi.fn(), from: vi.fn() }));
vi.mock("../backend/backendClient", async () => {
  const { fakeBackend: fake } = await import("../backend/testing/fakeSessionBackend");
  return { backendClient: { auth: fake.auth, rpc: backend.rpc, from: backend.from } };
});

import { AccountProvider } from "../session/AccountContext";
import { AuthContext } from "../session/AuthContext";
import type { NotificationPrefs } from "../store/profile";
import { ThemeContext } from "../ui/ThemeContext";
import { themePresets, type Theme } from "../ui/theme";
import { SettingsScreen } from "./SettingsScreen";
import { SettingsProvider } from "./useSettings";

type Answer = { data: unknown; error: unknown };

let stored: { prefs: NotificationPrefs; autoClear: boolean };
let exportMyData: ReturnType<typeof vi.fn<() => string>>;
let deletes: { table: string; filters: [string, string][]; selected: boolean; sent: boolean }[];
let deleteAnswer: Promise<Answer>;

function fakeDelete(table: string) {
  const entry = { table, filters: [] as [string, string][], selected: false, sent: false };
  deletes.push(entry);
  const builder = {
    delete: () => builder,
    eq: (column: string, value: string) => {
      entry.filters.push([column, value]);
      return builder;
    },
    select: () => {
      entry.selected = true;
      return builder;
    },
    // Like the real query builder, nothing is sent until the query is awaited.
    then: (onDone: (a: Answer) => unknown, onFail: (e: unknown) => unknown) => {
      entry.sent = true;
      return deleteAnswer.then(onDone, onFail);
    },
  };
  return builder;
}

function Harness({ initialPrefs, initialAutoClear }: { initialPrefs: NotificationPrefs; initialAutoClear: boolean }) {
  const [prefs, setPrefs] = useState(initialPrefs);
  const [autoClear, setAutoClear] = useState(initialAutoClear);
  stored = { prefs, autoClear };
  const settings = {
    notificationPrefs: prefs,
    setNotificationPrefs: setPrefs,
    autoClearCompleted: autoClear,
    setAutoClearCompleted: setAutoClear,
    apply: () => {},
  };
  return (
    <AccountProvider value={{ userEmail: "ada@example.com", signOut: async () => {}, exportMyData }}>
      <SettingsProvider value={settings}>
        <SettingsScreen />
      </SettingsProvider>
    </AccountProvider>
  );
}

async function mount(
  prefs: NotificationPrefs = {},
  { autoClear = false, userId = "user-1" as string | null, theme = themePresets[0] as Theme } = {},
) {
  const user = userId ? { id: userId, email: "ada@example.com" } : null;
  await act(async () => {
    render(
      <AuthContext.Provider value={{ user, signOut: async () => {} }}>
        <ThemeContext.Provider value={theme}>
          <Harness initialPrefs={prefs} initialAutoClear={autoClear} />
        </ThemeContext.Provider>
      </AuthContext.Provider>,
    );
  });
}

async function click(element: HTMLElement) {
  await act(async () => {
    fireEvent.click(element);
  });
}

const toggle = (title: string) => screen.getByRole("switch", { name: title });
const isOn = (title: string) => toggle(title).getAttribute("aria-checked") === "true";
const blockedCard = () => screen.getByRole("region", { name: "Blocked" });

beforeEach(() => {
  resetFakeBackend();
  backend.rpc.mockReset();
  backend.from.mockReset();
  backend.rpc.mockResolvedValue({ data: [], error: null });
  backend.from.mockImplementation(fakeDelete);
  deletes = [];
  deleteAnswer = Promise.resolve({ data: [{ blocker_id: "user-1", blocked_id: "u-z" }], error: null });
  exportMyData = vi.fn<() => string>(() => "vantry-export-2026-12-17.json");
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("notification switches", () => {
  it("an empty object shows every switch on, the quote at 7:00 AM and Every day active", async () => {
    await mount({});
    for (const title of ["Daily quote", "Weekly recap", "Group calendar events", "Chat messages"])
      expect(isOn(title)).toBe(true);
    const time = screen.getByRole("combobox", { name: "Time" }) as HTMLSelectElement;
    expect(time.selectedOptions[0].textContent).toBe("7:00 AM");
    expect(screen.getByRole("button", { name: "Every day" }).getAttribute("aria-pressed")).toBe("true");
  });

  // Only exactly false counts as off; a click turns off anything else and turns false back on.
  it.each([
    ["Chat messages", "messages", undefined, true, false],
    ["Daily quote", "daily_quote", null, true, false],
    ["Weekly recap", "weekly_recap", true, true, false],
    ["Group calendar events", "group_events", "no", true, false],
    ["Group calendar events", "group_events", 0, true, false],
    ["Chat messages", "messages", false, false, true],
  ])("%s stored as %s: %s → shown %s, stored %s after a click", async (title, key, value, shownOn, after) => {
    const prefs: NotificationPrefs = { legacy_channel: { sms: true }, daily_quote_hour: 3 };
    if (value !== undefined) prefs[key] = value;
    await mount(prefs);
    expect(isOn(title)).toBe(shownOn);
    await click(toggle(title));
    expect(stored.prefs[key]).toBe(after);
    expect(isOn(title)).toBe(after);
    // Keys the screen does not know, and the other settings, are saved back unchanged.
    expect(stored.prefs.legacy_channel).toEqual({ sms: true });
    expect(stored.prefs.daily_quote_hour).toBe(3);
  });

  it("switching a never-stored key off and on again writes false, then true", async () => {
    await mount({});
    await click(toggle("Chat messages"));
    expect(stored.prefs.messages).toBe(false);
    await click(toggle("Chat messages"));
    expect(stored.prefs.messages).toBe(true);
  });
});

describe("daily quote time and frequency", () => {
  it("labels the 24 hours from 12:00 AM to 11:00 PM", async () => {
    await mount({});
    const options = within(screen.getByRole("combobox", { name: "Time" })).getAllByRole("option");
    expect(options).toHaveLength(24);
    const label = (hour: number) => options[hour].textContent;
    expect([0, 1, 11, 12, 13, 23].map(label)).toEqual([
      "12:00 AM",
      "1:00 AM",
      "11:00 AM",
      "12:00 PM",
      "1:00 PM",
      "11:00 PM",
    ]);
  });

  it.each([
    [0, "12:00 AM"],
    [12, "12:00 PM"],
    [23, "11:00 PM"],
  ])("a stored hour of %i shows %s, and choosing stores the number", async (hour, label) => {
    await mount({ daily_quote_hour: hour });
    const time = screen.getByRole("combobox", { name: "Time" }) as HTMLSelectElement;
    expect(time.selectedOptions[0].textContent).toBe(label);
    await act(async () => {
      fireEvent.change(time, { target: { value: "13" } });
    });
    expect(stored.prefs.daily_quote_hour).toBe(13);
  });

  it("time and frequency show only while the daily quote is on, and keep their stored values", async () => {
    await mount({ daily_quote: false, daily_quote_hour: 5, daily_quote_frequency: "weekly" });
    expect(screen.queryByRole("combobox", { name: "Time" })).toBeNull();
    expect(screen.queryByText("Frequency")).toBeNull();
    expect(screen.queryByRole("button", { name: "Once a week" })).toBeNull();

    await click(toggle("Daily quote"));
    const time = screen.getByRole("combobox", { name: "Time" }) as HTMLSelectElement;
    expect(time.selectedOptions[0].textContent).toBe("5:00 AM");
    expect(screen.getByRole("button", { name: "Once a week" }).getAttribute("aria-pressed")).toBe("true");

    await click(toggle("Daily quote"));
    expect(screen.queryByRole("combobox", { name: "Time" })).toBeNull();
    expect(stored.prefs).toMatchObject({ daily_quote: false, daily_quote_hour: 5, daily_quote_frequency: "weekly" });
  });

  it.each([
    [undefined, "Every day"],
    ["daily", "Every day"],
    ["weekdays", "Weekdays only"],
    ["weekly", "Once a week"],
    ["monthly", null],
  ])("frequency %s marks %s active", async (frequency, active) => {
    // A stored value the screen does not know ("monthly") is read as it stands.
    await mount(frequency === undefined ? {} : ({ daily_quote_frequency: frequency } as NotificationPrefs));
    const chips = ["Every day", "Weekdays only", "Once a week"];
    expect(
      chips.filter((label) => screen.getByRole("button", { name: label }).getAttribute("aria-pressed") === "true"),
    ).toEqual(active ? [active] : []);
  });

  it("a chip click stores its value and becomes the active one", async () => {
    await mount({});
    await click(screen.getByRole("button", { name: "Weekdays only" }));
    expect(stored.prefs.daily_quote_frequency).toBe("weekdays");
    expect(screen.getByRole("button", { name: "Weekdays only" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Every day" }).getAttribute("aria-pressed")).toBe("false");
  });
});

describe("list cleanup and data", () => {
  it("the auto-clear switch shows the flag and stores its negation", async () => {
    await mount({}, { autoClear: true });
    expect(isOn("Auto-clear completed items")).toBe(true);
    await click(toggle("Auto-clear completed items"));
    expect(stored.autoClear).toBe(false);
    expect(isOn("Auto-clear completed items")).toBe(false);
  });

  it("the export button calls exportMyData with no arguments", async () => {
    await mount({});
    await click(screen.getByRole("button", { name: /export my data/i }));
    expect(exportMyData).toHaveBeenCalledTimes(1);
    expect(exportMyData).toHaveBeenCalledWith();
  });

  it("says where the export goes, and where the window saved it or why it could not", async () => {
    await mount({});
    const status = within(screen.getByRole("region", { name: "Your Data" })).getByRole("status");
    expect(status.textContent).toBe("");
    await click(screen.getByRole("button", { name: /export my data/i }));
    expect(status.textContent).toBe("Downloading vantry-export-2026-12-17.json to your downloads folder.");
    const tell = (detail: unknown) =>
      act(() => void window.dispatchEvent(new CustomEvent("vantry-download", { detail })));
    tell({ path: "/home/ada/Downloads/vantry-export-2026-12-17.json" });
    expect(status.textContent).toBe("Saved to /home/ada/Downloads/vantry-export-2026-12-17.json");
    tell({ error: "No space left on device" });
    expect(status.textContent).toBe("The file could not be saved: No space left on device");
    for (const odd of [null, "text", { path: 7 }]) tell(odd);
    expect(status.textContent).toBe("The file could not be saved: No space left on device");
  });
});

describe("blocked list", () => {
  it("shows Loading… until blocked_user_names answers, then No one's blocked.", async () => {
    const answer = deferred<Answer>();
    backend.rpc.mockReturnValueOnce(answer.promise);
    await mount({});
    expect(backend.rpc).toHaveBeenCalledWith("blocked_user_names");
    expect(within(blockedCard()).getByText("Loading…")).toBeTruthy();
    await act(async () => answer.resolve({ data: [], error: null }));
    expect(within(blockedCard()).getByText("No one's blocked.")).toBeTruthy();
    expect(within(blockedCard()).queryByText("Loading…")).toBeNull();
  });

  it("lists the people in the backend's order, each with Unblock", async () => {
    backend.rpc.mockResolvedValueOnce({
      data: [
        { user_id: "u-z", name: "Zed" },
        { user_id: "u-a", name: "Ann" },
      ],
      error: null,
    });
    await mount({});
    const rows = within(blockedCard()).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual(["ZedUnblock", "AnnUnblock"]);
  });

  it.each([
    [
      "an error answer",
      () => backend.rpc.mockResolvedValueOnce({ data: null, error: { message: "no such function" } }),
    ],
    ["a rejected call", () => backend.rpc.mockRejectedValueOnce(new Error("network down"))],
  ])("%s shows Couldn't load, logged, and Retry asks again", async (_name, arrange) => {
    arrange();
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    await mount({});
    const failure = within(blockedCard()).getByText("Couldn't load — try again.");
    expect(failure.style.color).toBe("rgb(224, 169, 169)");
    expect(within(blockedCard()).queryByText("No one's blocked.")).toBeNull();
    expect(logged.mock.calls[0][0]).toBe("load blocked users failed:");

    const answer = deferred<Answer>();
    backend.rpc.mockReturnValueOnce(answer.promise);
    await click(within(blockedCard()).getByRole("button", { name: "Retry" }));
    expect(backend.rpc).toHaveBeenCalledTimes(2);
    expect(within(blockedCard()).getByText("Loading…")).toBeTruthy();
    await act(async () => answer.resolve({ data: [{ user_id: "u-z", name: "Zed" }], error: null }));
    expect(within(blockedCard()).getByText("Zed")).toBeTruthy();
    expect(within(blockedCard()).queryByText("Couldn't load — try again.")).toBeNull();
  });

  it("asks nothing while nobody is signed in", async () => {
    await mount({}, { userId: null });
    expect(backend.rpc).not.toHaveBeenCalled();
    expect(within(blockedCard()).getByText("Loading…")).toBeTruthy();
  });

  it("unblocking removes the row at once, then deletes the caller's own row and reads it back", async () => {
    backend.rpc.mockResolvedValueOnce({
      data: [
        { user_id: "u-z", name: "Zed" },
        { user_id: "u-a", name: "Ann" },
      ],
      error: null,
    });
    // The delete never answers: the list must not wait for it.
    deleteAnswer = new Promise(() => {});
    await mount({});
    const zed = within(blockedCard()).getByText("Zed").closest("li") as HTMLElement;
    await click(within(zed).getByRole("button", { name: "Unblock" }));
    expect(within(blockedCard()).queryByText("Zed")).toBeNull();
    expect(within(blockedCard()).getByText("Ann")).toBeTruthy();
    expect(deletes).toEqual([
      {
        table: "blocked_users",
        filters: [
          ["blocker_id", "user-1"],
          ["blocked_id", "u-z"],
        ],
        selected: true,
        sent: true,
      },
    ]);
  });

  it("unblocking the only person shows No one's blocked. once the delete is confirmed", async () => {
    backend.rpc.mockResolvedValueOnce({ data: [{ user_id: "u-z", name: "Zed" }], error: null });
    const logged = vi.spyOn(console, "error");
    await mount({});
    await click(within(blockedCard()).getByRole("button", { name: "Unblock" }));
    expect(within(blockedCard()).getByText("No one's blocked.")).toBeTruthy();
    expect(logged).not.toHaveBeenCalled();
  });

  it.each([
    ["an error", () => Promise.resolve({ data: null, error: { message: "permission denied" } })],
    ["no row deleted", () => Promise.resolve({ data: [], error: null })],
    ["a rejected request", () => Promise.reject(new TypeError("Failed to fetch"))],
  ])("a delete with %s is logged and puts the row back in its place", async (_name, answer) => {
    backend.rpc.mockResolvedValueOnce({
      data: [
        { user_id: "u-a", name: "Ann" },
        { user_id: "u-z", name: "Zed" },
        { user_id: "u-b", name: "Bo" },
      ],
      error: null,
    });
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const pending = deferred<Answer>();
    deleteAnswer = pending.promise;
    await mount({});
    const zed = within(blockedCard()).getByText("Zed").closest("li") as HTMLElement;
    await click(within(zed).getByRole("button", { name: "Unblock" }));
    expect(within(blockedCard()).queryByText("Zed")).toBeNull();
    await act(async () => {
      answer().then(pending.resolve, pending.reject);
      await pending.promise.catch(() => {});
    });
    const rows = within(blockedCard()).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual(["AnnUnblock", "ZedUnblock", "BoUnblock"]);
    expect(logged.mock.calls[0][0]).toBe("unblock user failed:");
  });
});

describe("two-factor card", () => {
  it("is mounted and draws with the current theme", async () => {
    const cashmere = themePresets.find((theme) => theme.id === "cashmere") as Theme;
    await mount({}, { theme: cashmere });
    const caption = screen.getByText("Two-Factor Authentication");
    const card = caption.closest("section") as HTMLElement;
    expect(card.style.background).toBe("rgb(242, 231, 218)");
    expect(fakeBackend.auth.mfa.listFactors).toHaveBeenCalled();
  });
});
