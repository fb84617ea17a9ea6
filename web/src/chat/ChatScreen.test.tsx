import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeBackend, fakeSession, resetFakeBackend } from "../backend/testing/fakeSessionBackend";

// The screen and thread reach the backend through `backendClient` only: three list reads, the
// get-or-create procedures, the thread's load and its feed.
const backend = vi.hoisted(() => ({
  rpc: vi.fn(),
  from: vi.fn(),
  channel: vi.fn(),
  upload: vi.fn(),
  inserts: [] as unknown[],
}));
vi.mock("../backend/backendClient", async () => {
  const { fakeBackend: fake } = await import("../backend/testing/fakeSessionBackend");
  return {
    backendClient: {
      auth: fake.auth,
      rpc: backend.rpc,
      from: backend.from,
      channel: backend.channel,
      removeChannel: vi.fn(),
      realtime: { setAuth: vi.fn() },
      storage: {
        from: () => ({
          upload: backend.upload,
          getPublicUrl: (path: string) => ({ data: { publicUrl: `https://files.test/${path}` } }),
        }),
      },
    },
  };
});

import { ListsProvider, type Lists } from "../lists/useLists";
import { ProfileProvider, type Profile } from "../profile/useProfile";
import { AuthContext } from "../session/AuthContext";
import { NavigationProvider } from "../ui/navigation";
import { ChatScreen } from "./ChatScreen";
import { unsendableTypeText } from "./records";

type Answer = { data: unknown; error: unknown };

// A query builder that answers with `rows` once awaited, whatever was chained.
function query(answer: () => Promise<Answer>) {
  const builder: Record<string, unknown> = {};
  for (const m of ["select", "eq", "or", "order", "range", "update", "delete"]) builder[m] = () => builder;
  builder.insert = (row: unknown) => {
    backend.inserts.push(row);
    return builder;
  };
  builder.then = (done: (a: Answer) => unknown, fail: (e: unknown) => unknown) => answer().then(done, fail);
  return builder;
}

const message = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  conversation_id: "conv-friend",
  sender_id: "f1",
  body: id,
  kind: "text",
  list_invite_id: null,
  attachment_url: null,
  sticker_id: null,
  created_at: `2026-12-16T10:0${"abc".indexOf(id) + 1}:00.000Z`,
  edited_at: null,
  ...extra,
});

let tables: Record<string, () => Promise<Answer>>;
let procedures: Record<string, (args: Record<string, unknown>) => Promise<Answer>>;

beforeEach(() => {
  resetFakeBackend();
  backend.inserts = [];
  tables = {
    group_members: async () => ({
      data: [
        { group_id: "g1", groups: { name: "Climbers" } },
        { group_id: "g2", groups: null },
      ],
      error: null,
    }),
    list_shares: async () => ({
      data: [
        { owner_id: "me", owner_name: "Me", list_type: "category", list_key: "Food", list_name: "Food" },
        { owner_id: "me", owner_name: "Me", list_type: "category", list_key: "Food", list_name: "Food" },
        { owner_id: "o2", owner_name: "O", list_type: "category", list_key: "Home", list_name: "Home" },
      ],
      error: null,
    }),
    messages: async () => ({ data: [], error: null }),
  };
  procedures = {
    list_friends: async () => ({
      data: [
        { friend_id: "f1", name: "Bea", nickname: "Bee", avatar_url: null },
        { friend_id: "f2", name: "Cy", nickname: "", avatar_url: null },
      ],
      error: null,
    }),
    conversation_participant_names: async () => ({ data: [], error: null }),
  };
  backend.from.mockImplementation((table: string) => query(tables[table] ?? (async () => ({ data: [], error: null }))));
  backend.rpc.mockImplementation((name: string, args: Record<string, unknown>) => query(() => procedures[name](args)));
  const channel = { on: () => channel, subscribe: () => channel };
  backend.channel.mockReturnValue(channel);
});
afterEach(cleanup);

// The screen reads the user's name, the lists' pending invite and the navigation from the shell's providers.
const shell = { setPendingListInviteId: vi.fn(), setScreen: vi.fn() };

function mount() {
  shell.setPendingListInviteId.mockReset();
  shell.setScreen.mockReset();
  return render(
    <AuthContext.Provider value={{ user: { id: "me", email: "me@example.test" }, signOut: async () => undefined }}>
      <ProfileProvider value={{ name: "Me" } as Profile}>
        <ListsProvider value={{ setPendingListInviteId: shell.setPendingListInviteId } as unknown as Lists}>
          <NavigationProvider value={{ screen: "chat", setScreen: shell.setScreen }}>
            <ChatScreen />
          </NavigationProvider>
        </ListsProvider>
      </ProfileProvider>
    </AuthContext.Provider>,
  );
}

describe("ChatScreen", () => {
  it("lists groups, each shared list once and friends by nickname", async () => {
    mount();
    expect(screen.getByText("Loading…")).toBeTruthy();
    await screen.findByText("Climbers");
    expect(screen.getByText("Group")).toBeTruthy();
    expect(screen.getAllByText("Food")).toHaveLength(1);
    expect(screen.getByText("Home")).toBeTruthy();
    expect(screen.getByText("Bee")).toBeTruthy();
    expect(screen.getByText("Cy")).toBeTruthy();
    expect(screen.getByText("Pick a conversation to start chatting.")).toBeTruthy();
  });

  it("a failed list read shows its section empty", async () => {
    tables.group_members = async () => ({ data: null, error: { message: "down" } });
    mount();
    await screen.findByText("No groups yet.");
    expect(screen.getByText("Bee")).toBeTruthy();
  });

  it("opens only the last clicked row; an earlier late reply is dropped", async () => {
    const first = deferred<Answer>();
    const second = deferred<Answer>();
    procedures.get_or_create_group_conversation = () => first.promise;
    procedures.get_or_create_friend_conversation = () => second.promise;
    mount();
    fireEvent.click(await screen.findByText("Climbers"));
    const groupRow = screen.getByText("Climbers").closest("button")!;
    expect(groupRow.disabled).toBe(true);
    fireEvent.click(screen.getByText("Bee"));
    await act(async () => second.resolve({ data: "conv-friend", error: null }));
    await act(async () => first.resolve({ data: "conv-group", error: null }));
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Bee");
    expect(groupRow.disabled).toBe(false);
  });

  it("a conversation that cannot be opened is logged and nothing else changes", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    procedures.get_or_create_friend_conversation = async () => ({ data: null, error: { message: "refused" } });
    mount();
    fireEvent.click(await screen.findByText("Cy"));
    await act(async () => undefined);
    expect(log).toHaveBeenCalledWith("open friend chat failed:", { message: "refused" });
    expect(screen.getByText("Pick a conversation to start chatting.")).toBeTruthy();
    log.mockRestore();
  });

  it("a list invite is sent under the user's name, and one in the thread opens on the lists screen", async () => {
    procedures.get_or_create_friend_conversation = async () => ({ data: "conv-friend", error: null });
    tables.list_share_invites = async () => ({ data: [{ id: "inv-1" }], error: null });
    tables.messages = async () => ({
      data: [message("m1", { kind: "list_invite", list_invite_id: "inv-9", body: 'Shared "Food" (can edit)' })],
      error: null,
    });
    mount();
    fireEvent.click(await screen.findByText("Bee"));
    fireEvent.click(await screen.findByText('Shared "Food" (can edit)'));
    expect(shell.setPendingListInviteId).toHaveBeenCalledWith("inv-9");
    expect(shell.setScreen).toHaveBeenCalledWith("lists");

    fireEvent.click(screen.getByRole("button", { name: "Share a list" }));
    const panel = within(screen.getByRole("region", { name: "Share A List In This Chat" }));
    fireEvent.click(panel.getByText("Workout"));
    fireEvent.click(panel.getByText("Can edit"));
    await act(async () => fireEvent.click(panel.getByRole("button", { name: "Send" })));
    expect(backend.inserts).toEqual([
      {
        owner_id: "me",
        owner_name: "Me",
        list_type: "category",
        list_key: "Workout",
        list_name: "Workout",
        permission: "edit",
      },
      {
        conversation_id: "conv-friend",
        sender_id: "me",
        kind: "list_invite",
        list_invite_id: "inv-1",
        body: 'Shared "Workout" (can edit)',
      },
    ]);
    expect(screen.queryByRole("region", { name: "Share A List In This Chat" })).toBeNull();
  });

  it("a feed join answered before the first load is merged into it, and a row deleted meanwhile stays out", async () => {
    fakeBackend.auth.getSession.mockResolvedValue({ data: { session: fakeSession("me") }, error: null });
    let onEvent: ((event: unknown) => void) | undefined;
    let onStatus: ((status: string) => void) | undefined;
    const channel = {
      on: (_kind: string, _filter: unknown, handler: (event: unknown) => void) => ((onEvent = handler), channel),
      subscribe: (handler: (status: string) => void) => ((onStatus = handler), channel),
    };
    backend.channel.mockReturnValue(channel);
    procedures.get_or_create_friend_conversation = async () => ({ data: "conv-friend", error: null });
    const firstLoad = deferred<Answer>();
    const edited = { body: "edited", edited_at: "2026-12-16T10:05:00.000Z" };
    const reads = [() => firstLoad.promise, async () => ({ data: [message("a", edited), message("b")], error: null })];
    mount();
    tables.messages = () => reads.shift()!();
    fireEvent.click(await screen.findByText("Bee"));
    await waitFor(() => expect(onStatus).toBeDefined());
    await act(async () => onStatus!("SUBSCRIBED"));
    await act(async () => onEvent!({ eventType: "DELETE", new: {}, old: { id: "b" } }));
    expect(screen.getByText("Loading…")).toBeTruthy();
    await act(async () => firstLoad.resolve({ data: [message("a", { body: "first" }), message("c")], error: null }));
    const list = document.querySelector("[data-message-list]")!;
    expect([...list.querySelectorAll("[data-message-id]")].map((row) => row.getAttribute("data-message-id"))).toEqual([
      "a",
      "c",
    ]);
    expect(within(list as HTMLElement).getByText("edited")).toBeTruthy();
  });

  it("a failed text send puts the text back in front of what was typed meanwhile", async () => {
    procedures.get_or_create_friend_conversation = async () => ({ data: "conv-friend", error: null });
    const send = deferred<Answer>();
    mount();
    fireEvent.click(await screen.findByText("Bee"));
    const field = (await screen.findByLabelText("Message")) as HTMLInputElement;
    tables.messages = () => send.promise;
    fireEvent.change(field, { target: { value: "  hello  " } });
    fireEvent.submit(field.closest("form")!);
    expect(field.value).toBe("");
    expect(backend.inserts).toEqual([{ conversation_id: "conv-friend", sender_id: "me", body: "hello" }]);
    fireEvent.change(field, { target: { value: "more" } });
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await act(async () => send.resolve({ data: null, error: { message: "offline" } }));
    expect(field.value).toBe("hello more");
    log.mockRestore();
  });

  it("a file of a type the bucket refuses is refused before sending; the file chosen before stays", async () => {
    procedures.get_or_create_friend_conversation = async () => ({ data: "conv-friend", error: null });
    Object.assign(URL, { createObjectURL: vi.fn(() => "blob:kept"), revokeObjectURL: vi.fn() });
    mount();
    fireEvent.click(await screen.findByText("Bee"));
    const chooser = (await screen.findByTestId("attachment-input")) as HTMLInputElement;
    const choose = (file: File) => {
      Object.defineProperty(chooser, "files", { value: [file], configurable: true });
      fireEvent.change(chooser);
    };
    choose(new File(["a"], "kept.png", { type: "image/png" }));
    for (const file of [
      new File(["x"], "data.bin", { type: "application/octet-stream" }),
      new File(["x"], "no-type"),
      new File(["x"], "page.html", { type: "text/html" }),
    ]) {
      choose(file);
      expect(screen.getByText(unsendableTypeText)).toBeTruthy();
      expect(screen.getByAltText("kept.png")).toBeTruthy();
    }
    expect(backend.upload).not.toHaveBeenCalled();
    choose(new File(["%PDF"], "notes.pdf", { type: "application/pdf" }));
    expect(screen.queryByText(unsendableTypeText)).toBeNull();
    expect(within(screen.getByRole("region", { name: "Send This File?" })).getByText(/notes\.pdf/)).toBeTruthy();
  });

  it("a file send: attach is off while it uploads, a file chosen meanwhile stays, previews are released, and no session logs nothing", async () => {
    procedures.get_or_create_friend_conversation = async () => ({ data: "conv-friend", error: null });
    const urls = ["blob:first", "blob:second"];
    const create = vi.fn(() => urls.shift() as string);
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    const fetchMock = vi.fn();
    vi.stubGlobal("fetch", fetchMock);
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const upload = deferred<Answer>();
    backend.upload.mockReturnValue(upload.promise);
    tables.messages = async () => ({ data: [{ id: "m1" }], error: null });
    mount();
    fireEvent.click(await screen.findByText("Bee"));
    const chooser = (await screen.findByTestId("attachment-input")) as HTMLInputElement;
    const choose = (file: File) => {
      Object.defineProperty(chooser, "files", { value: [file], configurable: true });
      fireEvent.change(chooser);
    };
    choose(new File(["a"], "first.png", { type: "image/png" }));
    fireEvent.click(
      within(screen.getByRole("region", { name: "Send This File?" })).getByRole("button", { name: "Send" }),
    );
    expect((screen.getByRole("button", { name: "Attach a file" }) as HTMLButtonElement).disabled).toBe(true);
    choose(new File(["b"], "second.png", { type: "image/png" }));
    await act(async () => upload.resolve({ data: { path: "p" }, error: null }));
    await act(async () => undefined);
    expect(backend.inserts).toEqual([expect.objectContaining({ kind: "attachment", body: "first.png" })]);
    expect(screen.getByAltText("second.png")).toBeTruthy();
    expect(revoke.mock.calls.map((c) => c[0])).not.toContain("blob:second");
    expect(revoke).toHaveBeenCalledWith("blob:first");
    expect((screen.getByRole("button", { name: "Attach a file" }) as HTMLButtonElement).disabled).toBe(false);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(log).not.toHaveBeenCalled();
    log.mockRestore();
    vi.unstubAllGlobals();
  });
});
