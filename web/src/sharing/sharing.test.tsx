import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBackend, resetFakeBackend } from "../backend/testing/fakeSessionBackend";

// The sharing screens reach the backend only through `backendClient`: table queries by `from`,
// procedures by `rpc`. Each query is answered from `answers` by table (or procedure) name.
type Answer = { data: unknown; error: unknown };
const calls: { name: string; args?: unknown; filters: [string, unknown][]; body?: unknown; op: string }[] = [];
let answers: Record<string, Answer | (() => Answer | Promise<Answer>)> = {};
const answer = async (name: string): Promise<Answer> => {
  const a = answers[name];
  return typeof a === "function" ? a() : (a ?? { data: [], error: null });
};
const backend = vi.hoisted(() => ({ rpc: vi.fn(), from: vi.fn() }));
vi.mock("../backend/backendClient", async () => {
  const { fakeBackend: fake } = await import("../backend/testing/fakeSessionBackend");
  return {
    backendClient: {
      auth: fake.auth,
      rpc: backend.rpc,
      from: backend.from,
      channel: () => ({
        on() {
          return this;
        },
        subscribe() {
          return this;
        },
      }),
      removeChannel: () => undefined,
      realtime: { setAuth: () => undefined },
    },
  };
});

import { ListsScreen } from "../lists/ListsScreen";
import { AuthContext } from "../session/AuthContext";
import { ListsProvider, type Lists } from "../lists/useLists";
import { NavigationProvider, type ScreenId } from "../ui/navigation";
import { sharing } from "./descriptor";
import type { ListShare } from "./records";
import { ListShareDialog } from "./ListShareDialog";
import { SharedListView } from "./SharedListScreen";
import { SharingProvider, type Sharing } from "./useSharing";

function query(table: string) {
  const entry = { name: table, filters: [] as [string, unknown][], op: "select", body: undefined as unknown };
  calls.push(entry);
  const builder: Record<string, unknown> = {
    select: () => builder,
    insert: (body: unknown) => ((entry.op = "insert"), (entry.body = body), builder),
    delete: () => ((entry.op = "delete"), builder),
    eq: (c: string, v: unknown) => (entry.filters.push([c, v]), builder),
    order: () => builder,
    range: (from: number, to: number) => (entry.filters.push(["range", `${from}-${to}`]), builder),
    single: () => builder,
    then: (ok: (a: Answer) => unknown, fail: (e: unknown) => unknown) => answer(`${entry.op} ${table}`).then(ok, fail),
  };
  return builder;
}

beforeEach(() => {
  resetFakeBackend();
  calls.length = 0;
  answers = {};
  backend.from.mockImplementation(query);
  backend.rpc.mockImplementation((name: string, args: unknown) => {
    calls.push({ name, args, filters: [], op: "rpc" });
    return answer(name);
  });
});
afterEach(cleanup);

const me = { id: "11111111-1111-4111-8111-111111111111", email: "ada@example.test" };
const inviteId = "22222222-2222-4222-8222-222222222222";
const signedIn = (ui: React.ReactNode) =>
  render(<AuthContext.Provider value={{ user: me, signOut: async () => {} }}>{ui}</AuthContext.Provider>);

// The lists home around the parts of the lists, sharing and navigation states it reads.
function listsProps(over: Record<string, unknown> = {}) {
  return {
    setActiveListCategory: vi.fn(),
    setScreen: vi.fn(),
    listShares: [] as ListShare[],
    setActiveSharedList: vi.fn(),
    pendingListInviteId: null as string | null,
    clearPendingListInvite: vi.fn(),
    acceptListInvite: vi.fn(async (_invite: unknown) => true),
    favoriteLists: [] as { type: string; key: string }[],
    toggleFavoriteList: vi.fn(),
    publicLists: [] as { type: string; key: string }[],
    togglePublicList: vi.fn(),
    ...over,
  };
}

function listsHome(props: ReturnType<typeof listsProps>) {
  const { setScreen, listShares, setActiveSharedList, acceptListInvite, ...lists } = props;
  const sharingState = { listShares, setActiveSharedList, acceptListInvite } as unknown as Sharing;
  return signedIn(
    <NavigationProvider value={{ screen: "lists", setScreen }}>
      <ListsProvider value={lists as unknown as Lists}>
        <SharingProvider value={sharingState}>
          <ListsScreen />
        </SharingProvider>
      </ListsProvider>
    </NavigationProvider>,
  );
}

const invite = {
  id: inviteId,
  owner_id: "33333333-3333-4333-8333-333333333333",
  owner_name: "",
  list_type: "category",
  list_key: "Grocery",
  list_name: "Grocery",
  permission: "view",
};

describe("lists home invite", () => {
  it("names a nameless owner Someone, keeps the banner after a failed accept and clears it on success", async () => {
    answers.get_list_share_invite = { data: [invite], error: null };
    const accept = vi.fn(async () => false);
    const props = listsProps({ pendingListInviteId: inviteId, acceptListInvite: accept });
    listsHome(props);
    expect(await screen.findByText("Someone")).toBeTruthy();
    expect(screen.getByRole("region", { name: "List invite" }).textContent).toBe(
      "Someone invited you to check off items on their Grocery list.AcceptDecline",
    );
    fireEvent.click(screen.getByRole("button", { name: "Accept" }));
    expect(await screen.findByText("Couldn't accept that invite — try again.")).toBeTruthy();
    expect(screen.getByRole("region", { name: "List invite" })).toBeTruthy();
    expect(props.clearPendingListInvite).not.toHaveBeenCalled();
    accept.mockResolvedValue(true);
    fireEvent.click(screen.getByRole("button", { name: "Accept" }));
    await waitFor(() => expect(props.clearPendingListInvite).toHaveBeenCalledTimes(1));
    expect(screen.queryByRole("region", { name: "List invite" })).toBeNull();
    expect(screen.queryByText("Couldn't accept that invite — try again.")).toBeNull();
    expect(accept).toHaveBeenCalledWith(invite);
  });

  it.each([
    ["an id that is no UUID", "../etc", undefined, false],
    ["an invite that does not exist", inviteId, { data: [], error: null }, true],
    ["a failed lookup", inviteId, { data: null, error: { message: "boom" } }, true],
  ])("says the link looks wrong for %s", async (_label, id, reply, asked) => {
    if (reply) answers.get_list_share_invite = reply;
    listsHome(listsProps({ pendingListInviteId: id }));
    expect(await screen.findByText("That invite link doesn't look right.")).toBeTruthy();
    expect(screen.queryByRole("region", { name: "List invite" })).toBeNull();
    expect(calls.some((c) => c.name === "get_list_share_invite")).toBe(asked);
  });

  it("clears the user's own invite without a banner", async () => {
    answers.get_list_share_invite = { data: [{ ...invite, owner_id: me.id }], error: null };
    const props = listsProps({ pendingListInviteId: inviteId });
    listsHome(props);
    await waitFor(() => expect(props.clearPendingListInvite).toHaveBeenCalled());
    expect(screen.queryByRole("region", { name: "List invite" })).toBeNull();
  });

  it("puts starred kinds first in table order and edit shares show the pencil", () => {
    const shares = [
      {
        id: "s1",
        owner_id: "o",
        owner_name: "",
        list_type: "category",
        list_key: "Home",
        list_name: "Home",
        permission: "view",
      },
      {
        id: "s2",
        owner_id: "o",
        owner_name: "Bo",
        list_type: "category",
        list_key: "Food",
        list_name: "Food",
        permission: "edit",
      },
    ];
    const { container } = listsHome(
      listsProps({
        listShares: shares,
        favoriteLists: [
          { type: "category", key: "Study" },
          { type: "category", key: "Home" },
          { type: "shared", key: "s2" },
        ],
      }),
    );
    const kinds = [...container.querySelectorAll("[data-kind]")].map((e) => e.getAttribute("data-kind"));
    expect(kinds.slice(0, 3)).toEqual(["Home", "Study", "Workout"]);
    const cards = [...container.querySelectorAll("[data-share-card]")];
    expect(cards.map((c) => c.textContent)).toEqual(["Foodshared by Bo", "Homeshared by someone"]);
    expect(screen.getAllByLabelText("Can edit")).toHaveLength(1);
  });

  it("Enter on a card opens it; Enter on its star or public button does not", () => {
    const share = {
      id: "s1",
      owner_id: "o",
      owner_name: "",
      list_type: "category",
      list_key: "Home",
      list_name: "Home",
      permission: "view",
    };
    const props = listsProps({ listShares: [share] });
    const { container } = listsHome(props);
    const shareCard = container.querySelector("[data-share-card]") as HTMLElement;
    const kindCard = container.querySelector('[data-kind="Study"]') as HTMLElement;
    for (const button of [...shareCard.querySelectorAll("button"), ...kindCard.querySelectorAll("button")])
      fireEvent.keyDown(button, { key: "Enter" });
    expect(props.setScreen).not.toHaveBeenCalled();
    fireEvent.keyDown(shareCard, { key: "Enter" });
    fireEvent.keyDown(kindCard, { key: "Enter" });
    expect(props.setScreen).toHaveBeenCalledTimes(2);
    expect(props.setActiveListCategory).toHaveBeenCalledWith("Study");
  });
});

describe("share dialog", () => {
  const share = {
    id: "sh1",
    owner_id: me.id,
    shared_with_id: "44444444-4444-4444-8444-444444444444",
    permission: "edit",
    list_type: "trip",
    list_key: "t1",
  };

  it("lists a nameless recipient as Member, blocks only after the confirmation, and keeps the row on failure", async () => {
    answers["select list_shares"] = { data: [share], error: null };
    answers.list_participant_names = { data: [{ user_id: me.id, name: "Ada" }], error: null };
    answers.block_user = { data: null, error: { message: "no" } };
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValue(true);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    signedIn(
      <ListShareDialog listType="trip" listKey="t1" listName="Lisbon" ownerName="Ada" onClose={() => undefined} />,
    );
    expect(await screen.findByText("Member")).toBeTruthy();
    expect(screen.getByText("(can edit)")).toBeTruthy();
    expect(screen.queryByText(/Heads up/)).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Block" }));
    expect(confirm.mock.calls[0][0]).toMatch(/^Block this person\? They'll be removed/);
    expect(calls.some((c) => c.name === "block_user")).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Block" }));
    await waitFor(() => expect(error).toHaveBeenCalledWith("block user failed:", { message: "no" }));
    expect(screen.getByText("Member")).toBeTruthy();
    answers.block_user = { data: null, error: null };
    fireEvent.click(screen.getByRole("button", { name: "Block" }));
    await waitFor(() => expect(screen.queryByText("Member")).toBeNull());
    confirm.mockRestore();
    error.mockRestore();
  });

  it("makes a link from the public origin with the chosen permission and shows the heads-up for a kind", async () => {
    answers["insert list_share_invites"] = { data: { id: inviteId }, error: null };
    signedIn(
      <ListShareDialog
        listType="category"
        listKey="Grocery"
        listName="Grocery"
        ownerName=""
        onClose={() => undefined}
      />,
    );
    expect(screen.getByText(/Heads up: sharing "Grocery" shares every task tagged Grocery/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Can edit" }));
    fireEvent.click(screen.getByRole("button", { name: "Create invite link" }));
    const field = (await screen.findByLabelText("Invite link")) as HTMLInputElement;
    expect(field.value).toBe(`${window.location.origin}/?listjoin=${inviteId}`);
    const insert = calls.find((c) => c.op === "insert");
    expect(insert?.body).toEqual({
      owner_id: me.id,
      owner_name: "Someone",
      list_type: "category",
      list_key: "Grocery",
      list_name: "Grocery",
      permission: "edit",
    });
    // No clipboard counts as a refusal.
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    await act(async () => undefined);
    expect(screen.getByRole("button", { name: "Copy" })).toBeTruthy();
  });
});

describe("shared list view", () => {
  const row = (id: string, name: string, fields: Record<string, unknown> = {}) => ({
    id,
    user_id: "o",
    name,
    category: "Grocery",
    urgency: "Medium",
    frequency: "One-time",
    start_date: "2026-03-05",
    completed_dates: [],
    completed_by: {},
    ...fields,
  });
  const shared = {
    id: "s1",
    owner_id: "o",
    owner_name: "Bo",
    list_type: "category",
    list_key: "Grocery",
    list_name: "Grocery",
    permission: "view",
  };

  it("ticks at once, and a refused tick is undone by the stored state", async () => {
    answers["select tasks"] = {
      data: [
        row("t1", "milk"),
        row("t2", "eggs", { completed_dates: ["2026-03-05"], completed_by: { "2026-03-05": "p" } }),
      ],
      error: null,
    };
    answers.list_participant_names = { data: [{ user_id: "p", name: "Pat" }], error: null };
    answers.toggle_shared_task_complete = { data: null, error: { message: "no" } };
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { container } = signedIn(<SharedListView share={shared} onBack={() => undefined} />);
    expect(await screen.findByText("done by Pat")).toBeTruthy();
    expect([...container.querySelectorAll("[data-item]")].map((e) => e.getAttribute("data-item"))).toEqual([
      "milk",
      "eggs",
    ]);
    expect(screen.queryByRole("button", { name: "Add item" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Complete milk" }));
    expect(screen.getByText("done by you")).toBeTruthy();
    await waitFor(() => expect(screen.queryByText("done by you")).toBeNull());
    expect(error).toHaveBeenCalledWith("toggle shared task failed:", { message: "no" });
    error.mockRestore();
  });

  it("asks for the state it shows, and reads the list once the tick is in", async () => {
    answers["select tasks"] = { data: [row("t1", "milk")], error: null };
    let answerTick: (a: Answer) => void = () => undefined;
    answers.toggle_shared_task_complete = () => new Promise<Answer>((resolve) => (answerTick = resolve));
    const { container } = signedIn(<SharedListView share={shared} onBack={() => undefined} />);
    fireEvent.click(await screen.findByRole("button", { name: "Complete milk" }));
    const ticks = () => calls.filter((c) => c.name === "toggle_shared_task_complete").map((c) => c.args);
    expect(ticks()).toEqual([{ p_task_id: "t1", p_date: "2026-03-05", p_done: true }]);
    const reads = calls.filter((c) => c.name === "tasks").length;
    answers["select tasks"] = { data: [row("t1", "milk", { completed_dates: ["2026-03-05"] })], error: null };
    await act(async () => answerTick({ data: null, error: null }));
    await waitFor(() => expect(calls.filter((c) => c.name === "tasks").length).toBe(reads + 1));
    expect(container.querySelector('[data-item="milk"][data-done]')).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Undo milk" }));
    expect(ticks().at(-1)).toMatchObject({ p_done: false });
  });

  it("sends the same row again when Add is pressed again with the same text", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const inserted: Answer[] = [
      { data: null, error: { message: "Failed to fetch" } },
      { data: null, error: { code: "23505", message: "duplicate key" } },
    ];
    answers["insert tasks"] = () => inserted.shift() ?? { data: null, error: null };
    signedIn(<SharedListView share={{ ...shared, permission: "edit" }} onBack={() => undefined} />);
    fireEvent.click(await screen.findByRole("button", { name: "Add item" }));
    fireEvent.change(screen.getByLabelText("Item name"), { target: { value: "bread" } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await waitFor(() => expect(error).toHaveBeenCalledWith("add shared item failed:", { message: "Failed to fetch" }));
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await waitFor(() => expect(screen.queryByLabelText("Item name")).toBeNull());
    const ids = calls.filter((c) => c.op === "insert").map((c) => (c.body as { id: string }).id);
    expect(ids).toHaveLength(2);
    expect(ids[1]).toBe(ids[0]);
    error.mockRestore();
  });

  it("shows a public list as a look only, with no lookup of names", async () => {
    answers["select tasks"] = {
      data: [row("t1", "milk", { completed_dates: ["2026-03-05"], completed_by: { "2026-03-05": "p" } })],
      error: null,
    };
    signedIn(<SharedListView share={{ ...shared, permission: "public" }} onBack={() => undefined} />);
    expect(await screen.findByText("milk")).toBeTruthy();
    expect(screen.getByText("Public list · Bo")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /milk/ })).toBeNull();
    expect(screen.queryByText(/done by/)).toBeNull();
    expect(screen.queryByText("Leave this shared list")).toBeNull();
    expect(calls.some((c) => c.name === "list_participant_names")).toBe(false);
  });

  it("adds an item of a trip list as Personal with the trip's id", async () => {
    answers["insert tasks"] = { data: null, error: null };
    signedIn(
      <SharedListView
        share={{ ...shared, list_type: "trip", list_key: "trip-1", permission: "edit" }}
        onBack={() => undefined}
        onLeave={async () => undefined}
      />,
    );
    fireEvent.click(await screen.findByRole("button", { name: "Add item" }));
    fireEvent.change(screen.getByLabelText("Item name"), { target: { value: "  tickets " } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await waitFor(() => expect(calls.some((c) => c.op === "insert")).toBe(true));
    const body = calls.find((c) => c.op === "insert")?.body as Record<string, unknown>;
    expect(body).toMatchObject({
      user_id: "o",
      name: "tickets",
      category: "Personal",
      frequency: "One-time",
      trip_id: "trip-1",
      event_id: null,
    });
    expect(screen.getByText("Leave this shared list")).toBeTruthy();
  });
});

describe("shared and public list screens", () => {
  const shared = {
    id: "s1",
    owner_id: "o",
    owner_name: "Bo",
    list_type: "category",
    list_key: "Grocery",
    list_name: "Grocery",
    permission: "view",
  };
  const publicList = {
    owner_id: "o",
    owner_name: "Bo",
    list_type: "category",
    list_key: "Grocery",
    list_name: "Grocery",
  };

  // The screen the descriptor lists for `id`, around the parts of the sharing state it reads.
  function open(id: ScreenId, state: Partial<Sharing>) {
    const setScreen = vi.fn();
    const leaveListShare = vi.fn<(id: string) => Promise<void>>(async () => undefined);
    const value = { activeSharedList: null, activePublicList: null, leaveListShare, ...state } as Sharing;
    const { Screen } = sharing.screens.find((s) => s.id === id)!;
    const view = signedIn(
      <NavigationProvider value={{ screen: id, setScreen }}>
        <SharingProvider value={value}>
          <Screen />
        </SharingProvider>
      </NavigationProvider>,
    );
    return { ...view, setScreen, leaveListShare: value.leaveListShare as typeof leaveListShare };
  }

  it("a shared list goes back to the lists; leaving ends the share first, then returns there", async () => {
    answers["select tasks"] = {
      data: [
        {
          id: "t1",
          user_id: "o",
          name: "milk",
          category: "Grocery",
          urgency: "Medium",
          frequency: "One-time",
          start_date: "2026-03-05",
          completed_dates: [],
        },
      ],
      error: null,
    };
    let left: () => void = () => undefined;
    const leaveListShare = vi.fn((_id: string) => new Promise<void>((resolve) => (left = resolve)));
    const { setScreen } = open("shared-list", { activeSharedList: shared, leaveListShare });
    expect(await screen.findByRole("button", { name: "Complete milk" })).toBeTruthy();
    expect(screen.getByText("Shared by Bo")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "All Lists" }));
    expect(setScreen).toHaveBeenLastCalledWith("lists");
    setScreen.mockClear();
    fireEvent.click(screen.getByRole("button", { name: "Leave this shared list" }));
    expect(leaveListShare).toHaveBeenCalledWith("s1");
    expect(setScreen).not.toHaveBeenCalled();
    await act(async () => left());
    expect(setScreen).toHaveBeenCalledWith("lists");
  });

  it("a public list is a look only, with permission public, and goes back to friends", async () => {
    answers["select tasks"] = {
      data: [
        {
          id: "t1",
          user_id: "o",
          name: "milk",
          category: "Grocery",
          urgency: "Medium",
          frequency: "One-time",
          start_date: "2026-03-05",
          completed_dates: [],
        },
      ],
      error: null,
    };
    const { setScreen } = open("public-list", { activePublicList: publicList, activeSharedList: shared });
    expect(await screen.findByText("milk")).toBeTruthy();
    expect(screen.getByText("Public list · Bo")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Complete milk" })).toBeNull();
    expect(screen.queryByText("Leave this shared list")).toBeNull();
    expect(calls.some((c) => c.name === "list_participant_names")).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "All Lists" }));
    expect(setScreen).toHaveBeenCalledWith("friends");
  });

  it.each([["shared-list"], ["public-list"]] as const)(
    "%s with nothing open shows nothing and reads nothing",
    async (id) => {
      const { container } = open(id, {});
      await act(async () => undefined);
      expect(container.textContent).toBe("");
      expect(calls).toEqual([]);
    },
  );
});

void fakeBackend;
