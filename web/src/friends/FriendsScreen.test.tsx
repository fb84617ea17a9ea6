import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ProfileProvider, type Profile } from "../profile/useProfile";
import { AuthContext } from "../session/AuthContext";
import { SharingProvider, type Sharing } from "../sharing/useSharing";
import { NavigationProvider } from "../ui/navigation";
import { failed, fakeFriendsApi, ok, type FakeFriendsApi } from "./testing/fakeFriendsApi";
import { FriendsScreen } from "./FriendsScreen";
import type { Friend } from "./records";
import { FriendsProvider } from "./useFriends";
import { SEARCH_DELAY_MS } from "./useFriendSearch";

const me = "00000000-0000-4000-8000-0000000000aa";
const inviteId = "00000000-0000-4000-8000-0000000000ee";

interface MountOptions {
  pending?: string | null;
  name?: string;
  confirm?: (message: string) => boolean;
  writeClipboard?: (text: string) => Promise<void>;
}

function mount(api: FakeFriendsApi, options: MountOptions = {}) {
  const clearPendingFriendInvite = vi.fn();
  const setActivePublicList = vi.fn();
  const setScreen = vi.fn();
  const friends = {
    pendingFriendInviteId: options.pending ?? null,
    setPendingFriendInviteId: vi.fn(),
    clearPendingFriendInvite,
  };
  // Only what the screen reads of the profile and sharing states.
  const profile = { name: options.name ?? "Mia" } as unknown as Profile;
  const sharing = { setActivePublicList } as unknown as Sharing;
  const view = render(
    <AuthContext.Provider value={{ user: { id: me, email: "me@test" }, signOut: async () => {} }}>
      <NavigationProvider value={{ screen: "friends", setScreen }}>
        <ProfileProvider value={profile}>
          <SharingProvider value={sharing}>
            <FriendsProvider value={friends}>
              <FriendsScreen
                api={api}
                confirm={options.confirm ?? (() => true)}
                writeClipboard={options.writeClipboard ?? (async () => {})}
              />
            </FriendsProvider>
          </SharingProvider>
        </ProfileProvider>
      </NavigationProvider>
    </AuthContext.Provider>,
  );
  return { ...view, clearPendingFriendInvite, setActivePublicList, setScreen };
}

const friend = (over: Partial<Friend> = {}): Friend => ({
  friend_id: "f1",
  name: "Zed",
  nickname: "",
  avatar_url: "",
  ...over,
});

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  errors.mockRestore();
});

const logged = (prefix: string) => errors.mock.calls.some((c: unknown[]) => c[0] === prefix);

describe("FriendsScreen", () => {
  it("with nobody yet shows the introduction, both cards and an empty friend list counting 0", async () => {
    mount(fakeFriendsApi());
    expect(screen.getByText("Loading…")).toBeTruthy();
    await screen.findByText("No friends yet — send an invite link above.");
    expect(screen.getByText(/A 1:1 connection, separate from Groups/)).toBeTruthy();
    expect(screen.getByRole("region", { name: "Find By Username" })).toBeTruthy();
    expect(screen.getByRole("region", { name: "Add A Friend" })).toBeTruthy();
    expect(document.querySelector("[data-friend-count]")?.textContent).toBe("0");
  });

  it("keeps the last friend count while a reload shows Loading…", async () => {
    let answer: (a: { data: unknown; error: unknown }) => void = () => {};
    const api = fakeFriendsApi({ list_friends: () => ok([friend()]) });
    mount(api);
    await screen.findByText("Zed");
    api.handlers.list_friends = () => new Promise((resolve) => (answer = resolve));
    fireEvent.click(screen.getByRole("button", { name: "Remove friend" }));
    await screen.findByText("Loading…");
    expect(document.querySelector("[data-friend-count]")?.textContent).toBe("1");
    await act(async () => answer(ok([])));
    await screen.findByText("No friends yet — send an invite link above.");
  });

  describe("search", () => {
    it("waits 350 ms after the last key, trims, and sends nothing under two characters", async () => {
      vi.useFakeTimers();
      const api = fakeFriendsApi({
        search_users_by_username: () => ok([{ id: "u1", name: "", username: "abcde", avatar_url: "" }]),
      });
      mount(api);
      const field = screen.getByPlaceholderText("Search a username…");
      fireEvent.change(field, { target: { value: " a " } });
      await act(async () => vi.advanceTimersByTime(1000));
      expect(api.callsOf("search_users_by_username")).toEqual([]);
      expect(screen.queryByText("No one found.")).toBeNull();
      expect(screen.queryByText("Searching…")).toBeNull();

      for (const value of ["a", "ab", "abc"]) {
        fireEvent.change(field, { target: { value } });
        await act(async () => vi.advanceTimersByTime(100));
      }
      expect(screen.getByText("Searching…")).toBeTruthy();
      await act(async () => vi.advanceTimersByTime(SEARCH_DELAY_MS - 101));
      expect(api.callsOf("search_users_by_username")).toEqual([]);
      await act(async () => vi.advanceTimersByTime(1));
      expect(api.callsOf("search_users_by_username")).toEqual([{ p_query: "abc" }]);
      expect(screen.getByText("@abcde")).toBeTruthy();
      // no name and no photo: a "?" in the circle
      const row = screen.getByText("@abcde").closest("button")!;
      expect(within(row).getByText("?")).toBeTruthy();

      fireEvent.change(field, { target: { value: "  ab " } });
      expect(screen.getByText("@abcde")).toBeTruthy(); // earlier results stay while the next search waits
      await act(async () => vi.advanceTimersByTime(SEARCH_DELAY_MS));
      expect(api.callsOf("search_users_by_username").at(-1)).toEqual({ p_query: "ab" });
    });

    it("shows No one found. after a failed search and drops replies of superseded queries", async () => {
      const answers: Record<string, (a: { data: unknown; error: unknown }) => void> = {};
      const api = fakeFriendsApi({
        search_users_by_username: (args) => new Promise((resolve) => (answers[String(args.p_query)] = resolve)),
      });
      mount(api);
      const field = screen.getByPlaceholderText("Search a username…");
      fireEvent.change(field, { target: { value: "old" } });
      await waitFor(() => expect(answers.old).toBeTruthy());
      fireEvent.change(field, { target: { value: "new" } });
      await waitFor(() => expect(answers.new).toBeTruthy());
      await act(async () => answers.new(ok([{ id: "u2", name: "Newt", username: "newt", avatar_url: "" }])));
      await act(async () => answers.old(ok([{ id: "u1", name: "Olga", username: "olga", avatar_url: "" }])));
      expect(screen.getByText("@newt")).toBeTruthy();
      expect(screen.queryByText("@olga")).toBeNull();

      api.handlers.search_users_by_username = () => failed();
      fireEvent.change(field, { target: { value: "zz" } });
      await screen.findByText("No one found.");
      expect(logged("username search failed:")).toBe(true);
    });

    it("opens the public card of a result", async () => {
      const api = fakeFriendsApi({
        search_users_by_username: () => ok([{ id: "u1", name: "Ada", username: "ada", avatar_url: "" }]),
        public_profile: () => ok([{ name: "Ada", username: "ada" }]),
      });
      mount(api);
      fireEvent.change(screen.getByPlaceholderText("Search a username…"), { target: { value: "ad" } });
      fireEvent.click(await screen.findByText("@ada"));
      const card = await screen.findByRole("dialog", { name: "Public profile" });
      expect(within(card).getByText("Public Profile")).toBeTruthy();
      expect(api.callsOf("public_profile")).toEqual([{ p_user_id: "u1" }]);
    });

    it("the card of someone who is a friend already says so and offers no request", async () => {
      const api = fakeFriendsApi({
        list_friends: () => ok([friend({ friend_id: "u1", name: "Ada" })]),
        search_users_by_username: () =>
          ok([
            { id: "u1", name: "Ada", username: "ada", avatar_url: "" },
            { id: "u2", name: "Bo", username: "adbo", avatar_url: "" },
          ]),
        public_profile: (args) =>
          ok([args.p_user_id === "u1" ? { name: "Ada", username: "ada" } : { name: "Bo", username: "adbo" }]),
      });
      mount(api);
      fireEvent.change(screen.getByPlaceholderText("Search a username…"), { target: { value: "ad" } });
      fireEvent.click(await screen.findByText("@ada"));
      const card = await screen.findByRole("dialog", { name: "Public profile" });
      expect(within(card).getByText("Friends")).toBeTruthy();
      expect(within(card).queryByRole("button", { name: /Add friend|Request sent/ })).toBeNull();
      fireEvent.click(within(card).getByRole("button", { name: /close/i }));
      fireEvent.click(await screen.findByText("@adbo"));
      const other = await screen.findByRole("dialog", { name: "Public profile" });
      expect(await within(other).findByRole("button", { name: "Add friend" })).toBeTruthy();
      expect(api.callsOf("send_friend_request")).toEqual([]);
    });

    it("a public list of that card opens on the public-list screen", async () => {
      const list = { list_type: "category", list_key: "Workout", list_name: "Workout" };
      const api = fakeFriendsApi({
        search_users_by_username: () => ok([{ id: "u1", name: "Ada", username: "ada", avatar_url: "" }]),
        public_profile: () => ok([{ name: "Ada", username: "ada" }]),
        public_list_names: () => ok([list]),
      });
      const { setActivePublicList, setScreen } = mount(api);
      fireEvent.change(screen.getByPlaceholderText("Search a username…"), { target: { value: "ad" } });
      fireEvent.click(await screen.findByText("@ada"));
      fireEvent.click(await screen.findByRole("button", { name: "Workout" }));
      expect(setActivePublicList).toHaveBeenCalledWith({ owner_id: "u1", owner_name: "Ada", ...list });
      expect(setScreen).toHaveBeenCalledWith("public-list");
      expect(setActivePublicList.mock.invocationCallOrder[0]).toBeLessThan(setScreen.mock.invocationCallOrder[0]);
    });
  });

  describe("invite links", () => {
    it("a link that cannot be read shows its error once and is cleared", async () => {
      const api = fakeFriendsApi({ get_friend_invite: () => ok([]) });
      const { clearPendingFriendInvite } = mount(api, { pending: inviteId });
      await screen.findByText("That invite link doesn't look right.");
      expect(clearPendingFriendInvite).toHaveBeenCalled();
      expect(screen.queryByRole("region", { name: "Friend invite" })).toBeNull();
      expect(api.callsOf("get_friend_invite")).toEqual([{ p_id: inviteId }]);
    });

    it("one's own link shows no banner", async () => {
      const api = fakeFriendsApi({ get_friend_invite: () => ok([{ id: inviteId, owner_id: me, owner_name: "Mia" }]) });
      const { clearPendingFriendInvite } = mount(api, { pending: inviteId });
      await waitFor(() => expect(clearPendingFriendInvite).toHaveBeenCalled());
      expect(screen.queryByText(/Send a friend request to/)).toBeNull();
    });

    it("a failed Send request keeps the banner with its error; a second try clears both and notifies", async () => {
      const api = fakeFriendsApi({
        get_friend_invite: () => ok([{ id: inviteId, owner_id: "o1", owner_name: "" }]),
        redeem_friend_invite: () => failed(),
      });
      const { clearPendingFriendInvite } = mount(api, { pending: inviteId });
      const banner = await screen.findByRole("region", { name: "Friend invite" });
      expect(banner.textContent).toContain("Send a friend request to this person?");
      fireEvent.click(within(banner).getByRole("button", { name: "Send request" }));
      await screen.findByText("Couldn't send that request — try again.");
      expect(logged("redeem friend invite failed:")).toBe(true);
      expect(screen.getByRole("region", { name: "Friend invite" })).toBeTruthy();
      expect(clearPendingFriendInvite).not.toHaveBeenCalled();

      api.handlers.redeem_friend_invite = () => ok("req-9");
      api.handlers.outgoing_friend_requests = () =>
        ok([
          { id: "req-9", name: "Olive" },
          { id: "req-8", name: "Finn" },
        ]);
      fireEvent.click(within(banner).getByRole("button", { name: "Send request" }));
      await screen.findByText("Pending: Olive, Finn");
      expect(screen.queryByRole("region", { name: "Friend invite" })).toBeNull();
      expect(screen.queryByText("Couldn't send that request — try again.")).toBeNull();
      expect(clearPendingFriendInvite).toHaveBeenCalledTimes(1);
      expect(api.callsOf("redeem_friend_invite").at(-1)).toEqual({ p_invite_id: inviteId });
      expect(api.notices).toEqual([{ requestId: "req-9", kind: "requested" }]);
    });

    it("a redeem that makes no request sends no notice; Dismiss calls nothing", async () => {
      const api = fakeFriendsApi({
        get_friend_invite: () => ok([{ id: inviteId, owner_id: "o1", owner_name: "Olive" }]),
        redeem_friend_invite: () => ok(null),
      });
      mount(api, { pending: inviteId });
      fireEvent.click(await screen.findByRole("button", { name: "Send request" }));
      await waitFor(() => expect(screen.queryByRole("region", { name: "Friend invite" })).toBeNull());
      expect(api.notices).toEqual([]);

      const second = fakeFriendsApi({
        get_friend_invite: () => ok([{ id: inviteId, owner_id: "o1", owner_name: "Olive" }]),
      });
      const view = mount(second, { pending: inviteId });
      fireEvent.click(await within(view.container).findByRole("button", { name: "Dismiss" }));
      expect(view.clearPendingFriendInvite).toHaveBeenCalled();
      expect(second.calls.map((c) => c.fn)).not.toContain("redeem_friend_invite");
    });

    it("creates a link from the public origin, named Someone without a name, and copies it", async () => {
      const writeClipboard = vi.fn(async () => {});
      const api = fakeFriendsApi();
      mount(api, { name: "", writeClipboard });
      fireEvent.click(screen.getByRole("button", { name: "Create invite link" }));
      const field = (await screen.findByLabelText("Invite link")) as HTMLInputElement;
      expect(field.value).toBe(`${window.location.origin}/?friendjoin=inv-1`);
      expect(api.callsOf("createInvite")).toEqual([{ ownerId: me, ownerName: "Someone" }]);
      fireEvent.click(screen.getByRole("button", { name: "Copy" }));
      await screen.findByRole("button", { name: "Copied" });
      expect(writeClipboard).toHaveBeenCalledWith(field.value);
    });

    it("a refused clipboard or a failed insert changes nothing", async () => {
      const api = fakeFriendsApi({ createInvite: () => failed() });
      mount(api, { writeClipboard: async () => Promise.reject(new Error("denied")) });
      fireEvent.click(screen.getByRole("button", { name: "Create invite link" }));
      await waitFor(() => expect(logged("create friend invite failed:")).toBe(true));
      expect(screen.getByRole("button", { name: "Create invite link" })).toBeTruthy();

      api.handlers.createInvite = () => ok({ id: "inv-2", owner_id: me, owner_name: "Mia" });
      fireEvent.click(screen.getByRole("button", { name: "Create invite link" }));
      fireEvent.click(await screen.findByRole("button", { name: "Copy" }));
      await new Promise((r) => setTimeout(r, 20));
      expect(screen.getByRole("button", { name: "Copy" })).toBeTruthy();
    });
  });

  describe("requests", () => {
    it("accepting notifies with the request's id; declining sends nothing; a failure keeps the request", async () => {
      const api = fakeFriendsApi({
        incoming_friend_requests: () =>
          ok([
            { id: "r1", name: "Sam", avatar_url: "" },
            { id: "r2", name: "Tia", avatar_url: "" },
          ]),
      });
      mount(api);
      const sam = await screen.findByText("Sam");
      const samCard = sam.closest("section")!;
      expect(samCard.textContent).toContain("Sam wants to be friends.");
      api.handlers.respond_friend_request = () => failed();
      fireEvent.click(within(samCard).getByRole("button", { name: "Accept" }));
      await waitFor(() => expect(logged("respond to friend request failed:")).toBe(true));
      expect(api.notices).toEqual([]);

      api.handlers.respond_friend_request = () => ok(null);
      fireEvent.click(within(samCard).getByRole("button", { name: "Accept" }));
      await waitFor(() => expect(api.notices).toEqual([{ requestId: "r1", kind: "accepted" }]));
      fireEvent.click(within(screen.getByText("Tia").closest("section")!).getByRole("button", { name: "Decline" }));
      await waitFor(() =>
        expect(api.callsOf("respond_friend_request").at(-1)).toEqual({ p_request_id: "r2", p_accept: false }),
      );
      expect(api.notices).toHaveLength(1);
      expect(api.callsOf("incoming_friend_requests").length).toBeGreaterThanOrEqual(3);
    });
  });

  describe("friend list", () => {
    it("shows the stored nickname, writes only typed nicknames as typed, and reloads after each write", async () => {
      const api = fakeFriendsApi({
        list_friends: () =>
          ok([friend({ nickname: "Bestie" }), friend({ friend_id: "f2", name: "Amy", nickname: "" })]),
      });
      mount(api);
      await screen.findByText("Bestie");
      expect(screen.getByText("Amy")).toBeTruthy();
      const amyField = screen.getByLabelText("Nickname for Amy") as HTMLInputElement;
      expect(amyField.value).toBe("");
      fireEvent.focus(amyField);
      fireEvent.blur(amyField);
      await new Promise((r) => setTimeout(r, 20));
      expect(api.callsOf("saveNickname")).toEqual([]);

      const zedField = screen.getByLabelText("Nickname for Zed") as HTMLInputElement;
      fireEvent.change(zedField, { target: { value: "" } });
      const loads = api.callsOf("list_friends").length;
      fireEvent.blur(zedField);
      await waitFor(() => expect(api.callsOf("saveNickname")).toEqual([{ userId: me, friendId: "f1", nickname: "" }]));
      await waitFor(() => expect(api.callsOf("list_friends").length).toBe(loads + 1));
      // The field keeps what was typed; the row follows the stored nickname.
      expect((screen.getByLabelText("Nickname for Zed") as HTMLInputElement).value).toBe("");
      expect(screen.getByText("Bestie")).toBeTruthy();

      api.handlers.saveNickname = () => ok([]);
      fireEvent.change(zedField, { target: { value: " Z " } });
      fireEvent.blur(zedField);
      await waitFor(() => expect(logged("save nickname failed:")).toBe(true));
      expect(api.callsOf("saveNickname").at(-1)).toEqual({ userId: me, friendId: "f1", nickname: " Z " });
      await waitFor(() => expect(api.callsOf("list_friends").length).toBe(loads + 2));
    });

    it("asks before removing, naming this friend when there is no name", async () => {
      const confirm = vi.fn(() => false);
      const api = fakeFriendsApi({ list_friends: () => ok([friend({ name: "", nickname: "Pal" })]) });
      mount(api, { confirm });
      fireEvent.click(await screen.findByRole("button", { name: "Remove friend" }));
      expect(confirm).toHaveBeenCalledWith("Remove this friend from your friends?");
      expect(api.callsOf("remove_friend")).toEqual([]);
      confirm.mockReturnValue(true);
      api.handlers.remove_friend = () => failed();
      fireEvent.click(screen.getByRole("button", { name: "Remove friend" }));
      await waitFor(() => expect(logged("remove friend failed:")).toBe(true));
      expect(api.callsOf("remove_friend")).toEqual([{ p_friend_id: "f1" }]);
    });

    it("blocks from the friend card: a failure keeps the card, a success closes it and reloads", async () => {
      const confirm = vi.fn(() => true);
      const api = fakeFriendsApi({
        list_friends: () => ok([friend({ name: "", nickname: "" })]),
        friend_profile: () => ok([{ name: "", join_date: "2026-03-05" }]),
        block_user: () => failed(),
      });
      mount(api, { confirm });
      await waitFor(() => expect(document.querySelector("[data-friend-row]")).not.toBeNull());
      const row = document.querySelector("[data-friend-row]") as HTMLElement;
      fireEvent.click(within(row).getByText("?"));
      const card = await screen.findByRole("dialog", { name: "Friend" });
      fireEvent.click(within(card).getByRole("button", { name: "Block" }));
      expect(confirm).toHaveBeenCalledWith(
        "Block this person? They'll be removed from every group and shared list you're both in, and won't be able to reach you again. This is silent — they won't be told.",
      );
      await waitFor(() => expect(logged("block user failed:")).toBe(true));
      expect(screen.getByRole("dialog", { name: "Friend" })).toBeTruthy();

      api.handlers.block_user = () => ok(null);
      api.handlers.list_friends = () => ok([]);
      fireEvent.click(within(card).getByRole("button", { name: "Block" }));
      await waitFor(() => expect(screen.queryByRole("dialog", { name: "Friend" })).toBeNull());
      await screen.findByText("No friends yet — send an invite link above.");
      expect(api.callsOf("block_user").at(-1)).toEqual({ p_target: "f1" });
    });
  });
});
