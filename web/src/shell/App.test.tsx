import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ComponentType, ReactNode } from "react";
import { AuthContext } from "../session/AuthContext";
import { App } from "./App";
import type { InitialData, LoadedProfile, ProfileFields } from "../backend/dataSource";
import { todayKey } from "../store/dates";
import { useFriendsState } from "../friends/useFriends";
import { useGroupsState } from "../groups/useGroups";
import { useListsState } from "../lists/useLists";
import { useSharingState } from "../sharing/useSharing";
import { useNavigation, type ScreenId } from "../ui/navigation";

// Screens stand in as recorders: each shows its name and keeps the state it read.
const seen: Record<string, Record<string, unknown>> = {};
function recorder(
  label: string,
  read: () => object = () => ({}),
  extra?: (state: Record<string, unknown>) => ReactNode,
): ComponentType {
  return function Recorder() {
    const state = read() as Record<string, unknown>;
    seen[label] = state;
    return (
      <div data-testid="screen">
        {label}
        {extra?.(state)}
      </div>
    );
  };
}

const tripA = { id: "trip-1", name: "Lisbon", startDate: "2026-12-20" };
const eventA = { id: "ev-1", name: "Gala", date: "2026-12-24" };
const bookA = { id: "b-1", title: "Middlemarch", author: "Eliot", totalPages: 800, currentPage: 10 };
const share = { id: "sh-1", owner_id: "o-1", list_type: "category", list_key: "Grocery", permission: "edit" };
const publicList = {
  owner_id: "f-1",
  owner_name: "Bea",
  list_type: "category",
  list_key: "Reading",
  list_name: "Reading",
};

const useListsScreenState = () => ({ ...useListsState(), ...useSharingState(), ...useNavigation() });
const screens: Partial<Record<ScreenId, ComponentType>> = {
  today: recorder("Today"),
  calendar: recorder("Calendar"),
  lists: recorder("Lists", useListsScreenState, (p) => {
    const open = (category: string) => () => {
      (p.setActiveListCategory as (c: string) => void)(category);
      (p.setScreen as (s: string) => void)("list-detail");
    };
    return (
      <>
        {["Travel", "Events", "Reading", "Grocery"].map((c) => (
          <button key={c} onClick={open(c)}>
            open {c}
          </button>
        ))}
        <button
          onClick={() => {
            (p.setActiveSharedList as (s: unknown) => void)(share);
            (p.setScreen as (s: string) => void)("shared-list");
          }}
        >
          open shared
        </button>
      </>
    );
  }),
  "shared-list": recorder("SharedList", useSharingState),
  "public-list": recorder("PublicList", useSharingState),
  groups: recorder("Groups", useGroupsState),
  friends: recorder(
    "Friends",
    () => ({ ...useFriendsState(), ...useSharingState(), ...useNavigation() }),
    (p) => (
      <button
        onClick={() => {
          (p.setActivePublicList as (l: unknown) => void)(publicList);
          (p.setScreen as (s: string) => void)("public-list");
        }}
      >
        open public
      </button>
    ),
  ),
};
// The real bell reads the backend; these tests are of App's own wiring.
const bell = () => null;

const user = { id: "u-1", email: "ada@example.test" };
const fullData = (profile: LoadedProfile | null = { name: "Ada" }): InitialData => ({
  profile,
  customThemes: [],
  tasks: [],
  trips: [tripA],
  events: [eventA],
  books: [bookA],
  transactions: [],
});

function renderApp(
  opts: {
    data?: InitialData;
    save?: (id: string, f: ProfileFields) => Promise<void>;
    extra?: Partial<Record<ScreenId, ComponentType>>;
    signOut?: () => Promise<void>;
  } = {},
) {
  const load = vi.fn(async () => opts.data ?? fullData());
  const save = vi.fn(opts.save ?? (async () => {}));
  render(
    <AuthContext.Provider value={{ user, signOut: opts.signOut ?? (async () => {}) }}>
      <App loadInitialData={load} saveProfile={save} screens={{ ...screens, ...opts.extra }} bell={bell} />
    </AuthContext.Provider>,
  );
  return { load, save };
}

const shown = () => screen.queryByTestId("screen")?.firstChild?.textContent ?? null;
const activeLabels = (navName: string) =>
  within(screen.getByRole("navigation", { name: navName }))
    .queryAllByRole("button")
    .filter((b) => b.getAttribute("aria-current") === "page")
    .map((b) => b.textContent);

async function loadedApp(opts?: Parameters<typeof renderApp>[0]) {
  const r = renderApp(opts);
  await screen.findByRole("navigation", { name: "Main" });
  return r;
}

afterEach(() => {
  vi.useRealTimers();
  for (const k of Object.keys(seen)) delete seen[k];
});

describe("remembered screen", () => {
  it.each([
    [null, "Today", "today"],
    ["", "Today", "today"],
    ["calendar", "Calendar", "calendar"],
    ["list-detail", "Today", "today"],
    ["shared-list", "Today", "today"],
    ["public-list", "Today", "today"],
  ])("stored %j opens %s", async (stored, label, rewritten) => {
    if (stored !== null) localStorage.setItem("lastScreen", stored);
    await loadedApp();
    expect(shown()).toBe(label);
    expect(localStorage.getItem("lastScreen")).toBe(rewritten);
  });

  it.each(["teleporter", "toString", "constructor"])(
    "keeps the unknown id %s with an empty content column until the first navigation",
    async (id) => {
      localStorage.setItem("lastScreen", id);
      await loadedApp();
      expect(shown()).toBeNull();
      expect(activeLabels("Main")).toEqual([]);
      await userEvent.click(within(screen.getByRole("navigation", { name: "Main" })).getByText("Calendar"));
      expect(shown()).toBe("Calendar");
      expect(localStorage.getItem("lastScreen")).toBe("calendar");
    },
  );

  it("shows the loading screen until the first load has been applied", async () => {
    let finish: (d: InitialData) => void = () => {};
    const load = vi.fn(() => new Promise<InitialData>((r) => (finish = r)));
    render(
      <AuthContext.Provider value={{ user, signOut: async () => {} }}>
        <App loadInitialData={load} screens={screens} bell={bell} />
      </AuthContext.Provider>,
    );
    expect(screen.getByTestId("loading-screen")).toBeTruthy();
    expect(load).toHaveBeenCalledWith("u-1", expect.objectContaining({ today: todayKey() }));
    await act(async () => finish(fullData()));
    expect(shown()).toBe("Today");
  });
});

describe("routing", () => {
  it("routes a list's detail by its kind, with Lists current", async () => {
    localStorage.setItem("lastScreen", "lists");
    await loadedApp();
    const open = async (c: string) => {
      await userEvent.click(screen.getByText(`open ${c}`));
    };
    const back = async (label: RegExp) => {
      await userEvent.click(screen.getByRole("button", { name: label }));
      expect(shown()).toBe("Lists");
    };

    await open("Travel");
    // The list screens arrive in a chunk of their own.
    expect(await screen.findByText("Lisbon")).toBeTruthy();
    expect(activeLabels("Main")).toEqual(["Lists"]);
    expect(activeLabels("Bottom")).toEqual(["Lists"]);
    await back(/All Lists/);

    await open("Events");
    expect(await screen.findByText("Gala")).toBeTruthy();
    await back(/All Lists/);

    await open("Reading");
    expect(await screen.findByText("Middlemarch")).toBeTruthy();
    await back(/All Lists/);

    await open("Grocery");
    expect(await screen.findByRole("heading", { name: "Grocery" })).toBeTruthy();
    // Reloading a list's detail returns to today.
    expect(localStorage.getItem("lastScreen")).toBe("list-detail");
  });

  it("opens a shared list with nothing highlighted", async () => {
    localStorage.setItem("lastScreen", "lists");
    await loadedApp();
    await userEvent.click(screen.getByText("open shared"));
    expect(shown()).toBe("SharedList");
    expect(seen.SharedList.activeSharedList).toEqual(share);
    expect(activeLabels("Main")).toEqual([]);
    expect(activeLabels("Bottom")).toEqual([]);
  });

  it("opens a friend's public list from the friends screen", async () => {
    localStorage.setItem("lastScreen", "friends");
    await loadedApp();
    await userEvent.click(screen.getByText("open public"));
    expect(shown()).toBe("PublicList");
    expect(seen.PublicList.activePublicList).toEqual(publicList);
  });

  it("offers the thirteen entries in both navigations and moves between screens", async () => {
    await loadedApp();
    const labels = [
      "Today",
      "Calendar",
      "Generate",
      "Lists",
      "Finance",
      "Groups",
      "Friends",
      "Chat",
      "Recap",
      "Themes",
      "Profile",
      "Settings",
      "Help",
    ];
    for (const nav of ["Main", "Bottom"]) {
      expect(
        within(screen.getByRole("navigation", { name: nav }))
          .getAllByRole("button")
          .map((b) => b.textContent),
      ).toEqual(labels);
    }
    expect(activeLabels("Main")).toEqual(["Today"]);
    await userEvent.click(within(screen.getByRole("navigation", { name: "Bottom" })).getByText("Groups"));
    expect(shown()).toBe("Groups");
    expect(activeLabels("Main")).toEqual(["Groups"]);
    expect(localStorage.getItem("lastScreen")).toBe("groups");
  });

  it("keeps the navigation working when a screen fails to render", async () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const Broken = () => {
      throw new Error("boom");
    };
    await loadedApp({ extra: { today: Broken } });
    expect(screen.getByRole("alert").textContent).toMatch(/problem/);
    await userEvent.click(within(screen.getByRole("navigation", { name: "Main" })).getByText("Calendar"));
    expect(shown()).toBe("Calendar");
    expect(screen.queryByRole("alert")).toBeNull();
    spy.mockRestore();
  });
});

describe("sign-out", () => {
  it("calls the session's sign-out from the sidebar and leaves the remembered screen", async () => {
    localStorage.setItem("lastScreen", "calendar");
    const signOut = vi.fn();
    render(
      <AuthContext.Provider value={{ user, signOut }}>
        <App loadInitialData={async () => fullData()} screens={screens} bell={bell} />
      </AuthContext.Provider>,
    );
    await userEvent.click(await screen.findByText("Sign out"));
    expect(signOut).toHaveBeenCalledOnce();
    expect(localStorage.getItem("lastScreen")).toBe("calendar");
  });
});

describe("onboarding", () => {
  it("refuses a blank name, stores the trimmed one with today's key, and skip keeps what was entered", async () => {
    const { save } = renderApp({ data: fullData({ name: "", joinDate: "2020-01-01" }) });
    const field = await screen.findByPlaceholderText("Your name");
    await userEvent.type(field, "   {Enter}");
    await userEvent.click(screen.getByText("Continue"));
    expect(screen.getByPlaceholderText("Your name")).toBeTruthy();

    await userEvent.clear(field);
    await userEvent.type(field, "  Ada Lovelace  {Enter}");
    await userEvent.type(await screen.findByPlaceholderText("—"), "36");
    await userEvent.click(screen.getByText("They/Them"));
    await userEvent.click(screen.getByText("Nonbinary"));
    await userEvent.click(screen.getByText("Skip for now"));

    await screen.findByRole("navigation", { name: "Main" });
    expect(within(screen.getByTestId("sidebar")).getByText("Ada Lovelace")).toBeTruthy();
    // A slow run can let the save after the first load go out while typing: wait for the one with the answers.
    await vi.waitFor(
      () =>
        expect(save.mock.calls.at(-1)?.[1]).toMatchObject({
          name: "Ada Lovelace",
          joinDate: todayKey(),
          age: "36",
          pronouns: ["They/Them"],
          genderIdentity: "Nonbinary",
        }),
      { timeout: 5000 },
    );
  });

  it("is skipped for a profile that has a name", async () => {
    await loadedApp({ data: fullData({ name: "Ada" }) });
    expect(screen.queryByPlaceholderText("Your name")).toBeNull();
  });

  it("starts at the name step when there is no profile row", async () => {
    renderApp({ data: fullData(null) });
    expect(await screen.findByPlaceholderText("Your name")).toBeTruthy();
  });

  it("neither onboards nor saves when the profile could not be read", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { save } = renderApp({ data: { profile: null, profileFailed: true } });
    expect(await screen.findByText("Your profile could not be loaded.")).toBeTruthy();
    expect(screen.queryByPlaceholderText("Your name")).toBeNull();
    await act(async () => vi.advanceTimersByTime(2000));
    expect(save).not.toHaveBeenCalled();
  });

  it("offers Sign out beside Retry when the profile could not be read", async () => {
    const signOut = vi.fn(async () => {});
    renderApp({ data: { profile: null, profileFailed: true }, signOut });
    await screen.findByText("Your profile could not be loaded.");
    await userEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await vi.waitFor(() => expect(signOut).toHaveBeenCalledTimes(1));
  });
});

describe("profile save", () => {
  it("writes once, 600 ms after the last change", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const { save } = renderApp({ data: fullData({ name: "" }) });
    await act(async () => {});
    const field = screen.getByPlaceholderText("Your name");
    await act(async () => vi.advanceTimersByTime(300));
    const { fireEvent } = await import("@testing-library/react");
    fireEvent.change(field, { target: { value: "Ada" } });
    fireEvent.keyDown(field, { key: "Enter" });
    for (const value of ["4", "41", "42"]) {
      await act(async () => vi.advanceTimersByTime(200));
      fireEvent.change(screen.getByPlaceholderText("—"), { target: { value } });
    }
    await act(async () => vi.advanceTimersByTime(599));
    expect(save).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(save).toHaveBeenCalledTimes(1);
    expect(save.mock.calls[0][1]).toMatchObject({ name: "Ada", age: "42" });
  });
});

describe("invite hand-off", () => {
  const groupId = "11111111-2222-4333-8444-555555555555";
  const friendId = "66666666-7777-4888-9999-aaaaaaaaaaaa";

  it("hands every id over once, and the friends screen wins over groups", async () => {
    localStorage.setItem("pendingGroupInvite", groupId);
    localStorage.setItem("pendingFriendInvite", friendId);
    await loadedApp();
    expect(shown()).toBe("Friends");
    expect(seen.Friends.pendingFriendInviteId).toBe(friendId);
    expect(localStorage.getItem("pendingGroupInvite")).toBeNull();
    expect(localStorage.getItem("pendingFriendInvite")).toBeNull();
    await vi.waitFor(() => expect(localStorage.getItem("lastScreen")).toBe("friends"));

    await userEvent.click(within(screen.getByRole("navigation", { name: "Main" })).getByText("Groups"));
    expect(seen.Groups.pendingInviteId).toBe(groupId);
    act(() => (seen.Groups.clearPendingInvite as () => void)());
    expect(seen.Groups.pendingInviteId).toBeNull();
  });

  it("opens the lists screen for a list invite, even before onboarding ends", async () => {
    const listId = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
    localStorage.setItem("pendingListInvite", listId);
    renderApp({ data: fullData({ name: "" }) });
    const field = await screen.findByPlaceholderText("Your name");
    expect(localStorage.getItem("pendingListInvite")).toBeNull();
    await userEvent.type(field, "Ada{Enter}");
    await userEvent.click(await screen.findByText("Enter Vantry"));
    expect(shown()).toBe("Lists");
    expect(seen.Lists.pendingListInviteId).toBe(listId);
  });

  it("drops a stored value that is not an invite id", async () => {
    localStorage.setItem("pendingGroupInvite", "../../etc/passwd");
    localStorage.setItem("pendingFriendInvite", "");
    await loadedApp();
    expect(shown()).toBe("Today");
    expect(localStorage.getItem("pendingGroupInvite")).toBeNull();
    expect(localStorage.getItem("pendingFriendInvite")).toBeNull();
  });
});

describe("theme", () => {
  it("draws onboarding in suede and the main layout in the user's custom theme", async () => {
    const custom = {
      id: "c1",
      name: "Paper",
      bg_color: "#F8F2EA",
      bg_color2: "",
      accent: "#3B2A22",
      background_image: "",
    };
    renderApp({ data: { ...fullData({ name: "", themeId: "custom:c1" }), customThemes: [custom] } });
    const field = await screen.findByPlaceholderText("Your name");
    const card = field.closest("div.max-w-sm") as HTMLElement;
    expect(card.style.background).toBe("rgb(42, 31, 26)"); // suede panel
    await userEvent.type(field, "Ada{Enter}");
    await userEvent.click(await screen.findByText("Enter Vantry"));
    expect(screen.getByTestId("sidebar").style.background).toBe("rgb(230, 224, 217)"); // #e6e0d9
  });
});
