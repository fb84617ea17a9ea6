import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Answer } from "../backend/testing/fakeGroupsBackend";

vi.mock("../backend/backendClient", async () => {
  const fake = await import("../backend/testing/fakeGroupsBackend");
  const { fakeBackend } = await import("../backend/testing/fakeSessionBackend");
  return { backendClient: { auth: fakeBackend.auth, from: fake.from, rpc: fake.rpc } };
});

import { fakeBackend, fakeSession, resetFakeBackend } from "../backend/testing/fakeSessionBackend";
import { ProfileProvider, type Profile } from "../profile/useProfile";
import { AuthContext } from "../session/AuthContext";
import { ThemeContext } from "../ui/ThemeContext";
import { themePresets } from "../ui/theme";
import { GroupsScreen } from "./GroupsScreen";
import { GroupsProvider, type Groups } from "./useGroups";
import type { GroupMemberStats } from "./records";
import {
  answerRpc,
  answerTables,
  queries,
  resetGroupsBackend,
  rpcCalls,
  type QueryCall,
} from "../backend/testing/fakeGroupsBackend";
import { cannotJoin } from "./useCreateJoin";
import { unknownInviteId } from "../session/sessionAddress";

const ME = "user-me";
const G1 = "11111111-1111-4111-8111-111111111111";
const INVITE = "22222222-2222-4222-8222-222222222222";

const row = (fields: Partial<GroupMemberStats> & { user_id: string; name: string }): GroupMemberStats => ({
  completions_week: 0,
  active_today: false,
  current_streak: 0,
  total_completed_ever: 0,
  badges_visible: true,
  raw_nickname: "",
  ...fields,
});

interface World {
  groups: { id: string; name: string | null; owner: string }[];
  members: GroupMemberStats[];
  incoming?: unknown[];
  outgoing?: { id: string; to_user: string } | null;
  events?: unknown[];
}

let world: World;
let setFamilyNickname: ReturnType<typeof vi.fn<(nickname: string | ((previous: string) => string)) => void>>;
let clearPendingInvite: ReturnType<typeof vi.fn<() => void>>;

function tables(q: QueryCall): Answer | undefined {
  if (q.table === "group_members" && q.op === "select")
    return {
      data: world.groups.map((g) => ({ group_id: g.id, groups: { name: g.name, created_by: g.owner } })),
      error: null,
    };
  if (q.table === "group_ownership_transfers" && q.op === "select")
    return q.single ? { data: world.outgoing ?? null, error: null } : { data: world.incoming ?? [], error: null };
  if (q.table === "group_events" && q.op === "select") return { data: world.events ?? [], error: null };
  if (q.table === "group_members" && q.op === "update") return { data: [{ group_id: G1 }], error: null };
  return undefined;
}

async function mount(pendingInviteId: string | null = null, familyNickname = "") {
  await act(async () => {
    render(
      <AuthContext.Provider value={{ user: { id: ME, email: "me@example.com" }, signOut: async () => {} }}>
        <ProfileProvider value={{ familyNickname, setFamilyNickname } as unknown as Profile}>
          <GroupsProvider value={{ pendingInviteId, clearPendingInvite } as unknown as Groups}>
            <ThemeContext.Provider value={themePresets[0]}>
              <GroupsScreen />
            </ThemeContext.Provider>
          </GroupsProvider>
        </ProfileProvider>
      </AuthContext.Provider>,
    );
  });
}

const click = async (el: HTMLElement) => act(async () => void fireEvent.click(el));
const type = async (el: HTMLElement, value: string) =>
  act(async () => void fireEvent.change(el, { target: { value } }));
const membersCard = () => screen.getByRole("region", { name: "Members" });

beforeEach(() => {
  resetFakeBackend();
  resetGroupsBackend();
  world = { groups: [], members: [] };
  answerTables(tables);
  answerRpc((name) => (name === "group_stats" ? { data: world.members, error: null } : undefined));
  setFamilyNickname = vi.fn();
  clearPendingInvite = vi.fn();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("without a group", () => {
  it("shows the example household, ranked, and the two start cards", async () => {
    await mount();
    const example = screen.getByRole("region", { name: "Example group" });
    expect(example.textContent).toMatch(/Morgan.*12 this week.*Jordan.*7 this week/);
    expect(screen.getByText("Start a Group")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Join with a code" })).toBeTruthy();
  });
});

describe("a selected group", () => {
  it.each([
    [[row({ user_id: ME, name: "Me", current_streak: 3 })], "1 member", "1 member has a 3+ day streak this week"],
    [
      [row({ user_id: ME, name: "Me", current_streak: 4 }), row({ user_id: "u2", name: "Bo", current_streak: 9 })],
      "2 members",
      "2 members have a 3+ day streak this week",
    ],
    [[row({ user_id: ME, name: "Me" }), row({ user_id: "u2", name: "Bo", current_streak: 2 })], "2 members", null],
  ])("counts members and streaks (%#)", async (members, count, streak) => {
    world = { groups: [{ id: G1, name: "Home", owner: ME }], members };
    await mount();
    expect(within(membersCard()).getByText(count)).toBeTruthy();
    if (streak) expect(within(membersCard()).getByText(streak)).toBeTruthy();
    else expect(membersCard().textContent).not.toContain("streak");
  });

  it("ranks by the week's figure, keeps the order of equals, and offers the owner's controls on others only", async () => {
    world = {
      groups: [{ id: G1, name: "Home", owner: ME }],
      members: [
        row({ user_id: ME, name: "Me", completions_week: 1 }),
        row({ user_id: "u2", name: "Bo", completions_week: 5, active_today: true }),
        row({ user_id: "u3", name: "Cy", completions_week: 1 }),
      ],
    };
    await mount();
    const items = within(membersCard()).getAllByRole("listitem");
    expect(items.map((li) => li.getAttribute("data-member"))).toEqual(["u2", ME, "u3"]);
    expect(within(items[0]).getByText("Active today")).toBeTruthy();
    expect(within(items[1]).queryByText("Cheer")).toBeNull();
    expect(within(items[1]).queryByTitle("Make owner")).toBeNull();
    expect(within(items[2]).getByTitle("Make owner")).toBeTruthy();
    expect(within(items[2]).getByTitle("Remove from group")).toBeTruthy();
    // A cheer marks the member at once and is sent once.
    await click(within(items[2]).getByText("Cheer"));
    expect(within(items[2]).getByText("Cheered").closest("button")?.disabled).toBe(true);
    expect(queries.filter((q) => q.table === "group_cheers")).toEqual([
      expect.objectContaining({ op: "insert", payload: { group_id: G1, from_user: ME, to_user: "u3" } }),
    ]);
  });

  it("a member who is not the owner sees no owner controls", async () => {
    world = {
      groups: [{ id: G1, name: "Home", owner: "u2" }],
      members: [row({ user_id: ME, name: "Me" }), row({ user_id: "u2", name: "Bo" })],
    };
    await mount();
    expect(within(membersCard()).queryByTitle("Make owner")).toBeNull();
    expect(within(membersCard()).queryByTitle("Remove from group")).toBeNull();
  });

  it.each([
    ["u2", "Ownership offer to Bo pending acceptance."],
    ["gone", "Ownership offer to them pending acceptance."],
  ])("while an offer to %s is open no crown shows", async (to, line) => {
    world = {
      groups: [{ id: G1, name: "Home", owner: ME }],
      members: [row({ user_id: ME, name: "Me" }), row({ user_id: "u2", name: "Bo" })],
      outgoing: { id: "offer-1", to_user: to },
    };
    await mount();
    expect(within(membersCard()).queryByTitle("Make owner")).toBeNull();
    expect(within(membersCard()).getByText(line)).toBeTruthy();
  });

  it("an offer to the user without a group name names 'a group'", async () => {
    world = { groups: [], members: [], incoming: [{ id: "o1", group_id: G1, from_user: "u2", groups: null }] };
    await mount();
    expect(screen.getByRole("region", { name: "Ownership offer" }).textContent).toContain(
      "You've been offered ownership of a group.",
    );
  });

  it("shows delete buttons only on the user's own events, past ones included", async () => {
    world = {
      groups: [{ id: G1, name: "Home", owner: ME }],
      members: [row({ user_id: ME, name: "Me" })],
      events: [
        { id: "e1", group_id: G1, created_by: "u2", name: "Old picnic", date: "2020-05-01" },
        { id: "e2", group_id: G1, created_by: ME, name: "Dinner", date: "2030-03-07" },
      ],
    };
    await mount();
    const cal = screen.getByRole("region", { name: "Calendar" });
    const [past, mine] = within(cal).getAllByRole("listitem");
    expect(past.textContent).toContain("May1Old picnic");
    expect(within(past).queryByLabelText("Delete event")).toBeNull();
    expect(within(mine).getByLabelText("Delete event")).toBeTruthy();
  });
});

describe("joining", () => {
  beforeEach(() => {
    world = { groups: [{ id: G1, name: "Home", owner: ME }], members: [row({ user_id: ME, name: "Me" })] };
    answerRpc((name, args) => {
      if (name === "group_stats") return { data: world.members, error: null };
      if (name === "get_group_invite")
        return {
          data: args.p_id === INVITE ? [{ id: INVITE, group_id: "g-other", group_name: "Book Club" }] : [],
          error: null,
        };
      return undefined;
    });
  });

  async function tryCode(code: string) {
    await click(screen.getByRole("button", { name: "Join with a code" }));
    await type(screen.getByLabelText("Invite code"), code);
    await click(screen.getByRole("button", { name: "Join group" }));
  }
  const joins = () => rpcCalls.filter((c) => c.name === "join_group_by_invite");

  it("a pasted whole link joins like the bare id", async () => {
    await mount(null, "Mama");
    await tryCode(`https://vantry.example/?join=${INVITE}`);
    expect(joins()).toEqual([{ name: "join_group_by_invite", args: { p_invite_id: INVITE, p_nickname: "Mama" } }]);
    expect(screen.queryByLabelText("Invite code")).toBeNull();
  });

  it.each([
    [
      `https://vantry.example/?join=${INVITE}&utm=x`,
      "That invite code doesn't look right — double check it and try again.",
    ],
    ["33333333-3333-4333-8333-333333333333", "That invite code doesn't look right — double check it and try again."],
    ["join=", null],
  ])("%s", async (code, error) => {
    await mount();
    await tryCode(code);
    expect(joins()).toEqual([]);
    if (error) expect(screen.getByText(error)).toBeTruthy();
    else expect(screen.queryByText(/doesn't look right/)).toBeNull();
  });

  it("an invite to a group the user is in writes nothing", async () => {
    answerRpc((name) => {
      if (name === "group_stats") return { data: world.members, error: null };
      if (name === "get_group_invite") return { data: [{ id: INVITE, group_id: G1, group_name: "Home" }], error: null };
      return undefined;
    });
    await mount();
    await tryCode(INVITE);
    expect(screen.getByText("You're already in that group.")).toBeTruthy();
    expect(joins()).toEqual([]);
  });

  describe("an invite the backend refuses to this user (a block) says so, not to check the code", () => {
    const refusal = { data: null, error: { code: "42501", message: "This invite cannot be used" } };
    const refuse = (where: "lookup" | "join") =>
      answerRpc((name) => {
        if (name === "group_stats") return { data: world.members, error: null };
        if (name === "get_group_invite")
          return where === "lookup"
            ? refusal
            : { data: [{ id: INVITE, group_id: "g-other", group_name: "Book Club" }], error: null };
        if (name === "join_group_by_invite") return refusal;
        return undefined;
      });

    it.each(["lookup", "join"] as const)("refused at the %s", async (where) => {
      refuse(where);
      const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
      await mount();
      await tryCode(INVITE);
      expect(screen.getByText(cannotJoin)).toBeTruthy();
      expect(screen.queryByText(/try again/)).toBeNull();
      expect(joins()).toHaveLength(where === "join" ? 1 : 0);
      log.mockRestore();
    });

    it("handed over from a link, it says so at once", async () => {
      refuse("lookup");
      await mount(INVITE);
      expect(screen.getByText(cannotJoin)).toBeTruthy();
      expect(clearPendingInvite).toHaveBeenCalled();
    });
  });

  it.each([
    ["an id that names no invite", "33333333-3333-4333-8333-333333333333"],
    ["a link that held no id", unknownInviteId],
  ])("handed over, %s says the link is wrong and leaves the code field empty", async (_what, id) => {
    await mount(id);
    expect(screen.getByText("That invite link doesn't look right.")).toBeTruthy();
    expect((screen.getByLabelText("Invite code") as HTMLInputElement).value).toBe("");
    expect(clearPendingInvite).toHaveBeenCalled();
    expect(joins()).toEqual([]);
  });

  it("a handed-over invite opens the form filled in and names the group", async () => {
    await mount(INVITE);
    expect((screen.getByLabelText("Invite code") as HTMLInputElement).value).toBe(INVITE);
    expect(screen.getByText("Book Club")).toBeTruthy();
    expect(screen.getByText(/You've been invited to join/)).toBeTruthy();
    expect(clearPendingInvite).toHaveBeenCalled();
    expect(joins()).toEqual([]);
  });
});

describe("the nickname and leaving", () => {
  it("saves the group nickname 600 ms after the last keystroke, only once it has been seeded", async () => {
    world = {
      groups: [{ id: G1, name: "Home", owner: ME }],
      members: [row({ user_id: ME, name: "Me", raw_nickname: "Mom" })],
    };
    vi.useFakeTimers();
    await mount();
    const field = screen.getByLabelText("Your name in this group") as HTMLInputElement;
    expect(field.value).toBe("Mom");
    await type(field, "Mommy");
    await act(async () => void vi.advanceTimersByTime(400));
    await type(field, "Mommy!");
    await act(async () => void vi.advanceTimersByTime(599));
    expect(queries.filter((q) => q.op === "update")).toEqual([]);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(queries.filter((q) => q.op === "update")).toEqual([
      expect.objectContaining({
        table: "group_members",
        payload: { nickname: "Mommy!" },
        filters: [
          ["group_id", G1],
          ["user_id", ME],
        ],
      }),
    ]);
  });

  it("the field waits for the stored name, and a save's reload leaves it in place", async () => {
    world = {
      groups: [{ id: G1, name: "Home", owner: ME }],
      members: [row({ user_id: ME, name: "Me", raw_nickname: "Mom" })],
    };
    let answerMembers: (a: Answer) => void = () => {};
    const first = new Promise<Answer>((resolve) => (answerMembers = resolve));
    let calls = 0;
    answerRpc((name) =>
      name === "group_stats"
        ? ((calls++ === 0 ? first : { data: world.members, error: null }) as unknown as Answer)
        : undefined,
    );
    vi.useFakeTimers();
    await mount();
    const field = screen.getByLabelText("Your name in this group") as HTMLInputElement;
    // Typing now would be replaced by the stored name when it comes.
    expect(field.disabled).toBe(true);
    await act(async () => answerMembers({ data: world.members, error: null }));
    expect(field.disabled).toBe(false);
    expect(field.value).toBe("Mom");

    await type(field, "Mommy");
    await act(async () => void vi.advanceTimersByTime(600));
    await act(async () => void (await vi.runOnlyPendingTimersAsync()));
    expect(queries.filter((q) => q.op === "update")).toHaveLength(1);
    expect(calls).toBe(2);
    // The same input, never swapped for "Loading…" while the groups are read again.
    expect(screen.getByLabelText("Your name in this group")).toBe(field);
    expect(field.value).toBe("Mommy");
  });

  it.each([
    ["Mommy", ["Mommy"]],
    ["", []],
  ])("leaving with the nickname %j hands it to the profile: %j", async (nick, handed) => {
    world = {
      groups: [{ id: G1, name: "Home", owner: ME }],
      members: [row({ user_id: ME, name: "Me", raw_nickname: nick })],
    };
    await mount();
    await click(screen.getByRole("button", { name: "Leave Home" }));
    expect(setFamilyNickname.mock.calls.map((c) => c[0])).toEqual(handed);
    expect(queries.filter((q) => q.op === "delete")).toEqual([
      expect.objectContaining({
        table: "group_members",
        filters: [
          ["group_id", G1],
          ["user_id", ME],
        ],
      }),
    ]);
  });
});

describe("failed reads", () => {
  const failing = (fail: (q: QueryCall) => boolean) =>
    answerTables((q) => (fail(q) ? { data: null, error: { message: "connection lost" } } : tables(q)));

  it("a first failed memberships read shows neither the example nor an empty start, and logs", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    failing((q) => q.table === "group_members" && q.op === "select");
    await mount();
    expect(screen.getByText("Your groups could not be loaded.")).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Example group" })).toBeNull();
    expect(screen.queryByText("Start a Group")).toBeNull();
    expect(log).toHaveBeenCalledWith("load groups failed:", expect.anything());
    answerTables(tables);
    world = { groups: [{ id: G1, name: "Home", owner: ME }], members: [row({ user_id: ME, name: "Me" })] };
    await click(screen.getByRole("button", { name: "Retry" }));
    expect(screen.getByRole("button", { name: "Leave Home" })).toBeTruthy();
  });

  it("a failed reload keeps the groups, offers and events last loaded", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    world = {
      groups: [{ id: G1, name: "Home", owner: ME }],
      members: [row({ user_id: ME, name: "Me" }), row({ user_id: "u2", name: "Bo" })],
      incoming: [{ id: "o1", group_id: "g2", from_user: "u2", groups: { name: "Club" } }],
      outgoing: { id: "o2", to_user: "u2" },
      events: [{ id: "e1", group_id: G1, created_by: ME, name: "Dinner", date: "2030-03-07" }],
    };
    vi.useFakeTimers();
    await mount();
    const before = document.body.textContent;
    failing((q) => q.op === "select");
    answerRpc((name) =>
      name === "group_stats"
        ? { data: world.members, error: null }
        : name === "remove_group_member"
          ? { data: null, error: null }
          : undefined,
    );
    // Any reload: here the nickname save.
    await type(screen.getByLabelText("Your name in this group"), "Mom");
    await act(async () => void vi.advanceTimersByTime(600));
    await act(async () => void (await vi.runOnlyPendingTimersAsync()));
    expect(queries.filter((q) => q.op === "select").length).toBeGreaterThan(4);
    expect(screen.queryByRole("region", { name: "Example group" })).toBeNull();
    expect(screen.getByRole("button", { name: "Leave Home" })).toBeTruthy();
    expect(screen.getByRole("region", { name: "Ownership offer" })).toBeTruthy();
    expect(screen.getByRole("region", { name: "Calendar" }).textContent).toContain("Dinner");
    expect(document.body.textContent).toBe(before);
    for (const failure of [
      "load groups failed:",
      "load ownership offers failed:",
      "load ownership offer failed:",
      "load group events failed:",
    ])
      expect(log).toHaveBeenCalledWith(failure, expect.anything());
  });

  it.each([false, true])(
    "a failed first members read shows no count and leaves the nickname field waiting (after another group: %s)",
    async (after) => {
      vi.spyOn(console, "error").mockImplementation(() => {});
      const G2 = "33333333-3333-4333-8333-333333333333";
      world = {
        groups: [
          { id: G1, name: "Home", owner: ME },
          { id: G2, name: "Club", owner: ME },
        ],
        members: [row({ user_id: ME, name: "Me", raw_nickname: "Mom" }), row({ user_id: "u2", name: "Bo" })],
      };
      const failing = after ? G2 : G1;
      answerRpc((name, args) =>
        name !== "group_stats"
          ? undefined
          : args.gid === failing
            ? { data: null, error: { message: "connection lost" } }
            : { data: world.members, error: null },
      );
      vi.useFakeTimers();
      await mount();
      if (after) await click(screen.getByRole("button", { name: "Club" }));
      expect(membersCard().textContent).not.toMatch(/member|Bo/);
      const field = screen.getByLabelText("Your name in this group") as HTMLInputElement;
      expect(field.disabled).toBe(true);
      await act(async () => void vi.advanceTimersByTime(1000));
      expect(queries.filter((q) => q.op === "update")).toEqual([]);
    },
  );

  it("a failed members reload keeps the members and the name last loaded", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    world = {
      groups: [{ id: G1, name: "Home", owner: ME }],
      members: [
        row({ user_id: ME, name: "Me", raw_nickname: "Mom", current_streak: 4 }),
        row({ user_id: "u2", name: "Bo" }),
      ],
    };
    vi.useFakeTimers();
    await mount();
    answerRpc((name) => (name === "group_stats" ? { data: null, error: { message: "connection lost" } } : undefined));
    const field = screen.getByLabelText("Your name in this group") as HTMLInputElement;
    await type(field, "Mommy");
    await act(async () => void vi.advanceTimersByTime(600));
    await act(async () => void (await vi.runOnlyPendingTimersAsync()));
    expect(rpcCalls.filter((c) => c.name === "group_stats")).toHaveLength(2);
    expect(within(membersCard()).getByText("2 members")).toBeTruthy();
    expect(within(membersCard()).getByText("Bo")).toBeTruthy();
    expect(within(membersCard()).getByText("1 member has a 3+ day streak this week")).toBeTruthy();
    expect(field.value).toBe("Mommy");
    expect(field.disabled).toBe(false);
  });

  it("a refused nickname save says so", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    world = { groups: [{ id: G1, name: "Home", owner: ME }], members: [row({ user_id: ME, name: "Me" })] };
    answerTables((q) =>
      q.op === "update" ? { data: null, error: { code: "23514", message: "violates check constraint" } } : tables(q),
    );
    vi.useFakeTimers();
    await mount();
    const field = screen.getByLabelText("Your name in this group") as HTMLInputElement;
    expect(field.maxLength).toBe(60);
    await type(field, "Mommy");
    await act(async () => void vi.advanceTimersByTime(600));
    expect(screen.getByRole("alert").textContent).toBe("Your name in this group could not be saved.");
  });
});

describe("late answers", () => {
  it("the members answer for a group left behind never lands on the group opened since", async () => {
    const G2 = "33333333-3333-4333-8333-333333333333";
    world = {
      groups: [
        { id: G1, name: "Home", owner: ME },
        { id: G2, name: "Club", owner: ME },
      ],
      members: [],
    };
    let answerHome: (a: Answer) => void = () => {};
    const home = new Promise<Answer>((resolve) => (answerHome = resolve));
    const club = [row({ user_id: ME, name: "Me", raw_nickname: "Captain" }), row({ user_id: "u9", name: "Zed" })];
    answerRpc((name, args) => {
      if (name !== "group_stats") return undefined;
      return (args.gid === G1 ? home : { data: club, error: null }) as unknown as Answer;
    });
    await mount();
    await click(screen.getByRole("button", { name: "Club" }));
    expect(within(membersCard()).getByText("Zed")).toBeTruthy();
    await act(async () =>
      answerHome({
        data: [row({ user_id: ME, name: "Me", raw_nickname: "Mom" }), row({ user_id: "u2", name: "Bo" })],
        error: null,
      }),
    );
    expect(within(membersCard()).getByText("Zed")).toBeTruthy();
    expect(within(membersCard()).queryByText("Bo")).toBeNull();
    expect((screen.getByLabelText("Your name in this group") as HTMLInputElement).value).toBe("Captain");
  });
});

describe("the invite mail", () => {
  it.each([
    [200, { ok: true }, "Invite sent."],
    [200, "<html>", "Couldn't send that — try again."],
    [429, { error: "Too many invite mails" }, "Couldn't send that — try again."],
  ])("answer %i %j shows %s", async (status, body, shown) => {
    world = { groups: [{ id: G1, name: "Home", owner: ME }], members: [row({ user_id: ME, name: "Me" })] };
    answerTables((q) => (q.table === "group_invites" ? { data: { id: INVITE }, error: null } : tables(q)));
    fakeBackend.auth.getSession.mockResolvedValue({ data: { session: fakeSession(ME) }, error: null });
    const fetchMock = vi.fn(
      async () => new Response(typeof body === "string" ? body : JSON.stringify(body), { status }),
    );
    vi.stubGlobal("fetch", fetchMock);
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mount();
    await click(screen.getByRole("button", { name: "Create invite link" }));
    expect((screen.getByLabelText("Invite link") as HTMLInputElement).value).toBe(
      `${window.location.origin}/?join=${INVITE}`,
    );
    await type(screen.getByLabelText("Invite by e-mail"), "  friend@example.com ");
    await click(screen.getByRole("button", { name: "Send" }));
    expect(screen.getByText(shown)).toBeTruthy();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("/api/send-group-invite-email");
    expect(JSON.parse(init.body as string)).toEqual({ inviteId: INVITE, email: "friend@example.com" });
    vi.unstubAllGlobals();
  });
});
