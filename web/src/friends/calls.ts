// What the friends screens ask of the backend: procedures, the two table writes, block_user and the
// notice to the application server. The real one goes through the one backend client; tests pass a fake.
import { backendClient } from "../backend/backendClient";
import { NOTICE_TIMEOUT_MS, postApi } from "../backend/postApi";
import { PAGE_SIZE, readAllPages } from "../store/firstLoad";

export interface Answer {
  data: unknown;
  error: unknown;
}

export type NoticeKind = "requested" | "accepted";

export interface FriendsApi {
  /** A procedure with named arguments. */
  call(fn: string, args?: Record<string, unknown>): Promise<Answer>;
  /** A procedure's rows, all of them, read page by page past the server's row limit. */
  list(fn: string, args?: Record<string, unknown>): Promise<Answer>;
  /** Inserts a `friend_invites` row and reads it back. */
  createInvite(ownerId: string, ownerName: string): Promise<Answer>;
  /** Updates the nickname of the caller's own row; data: the rows updated. */
  saveNickname(userId: string, friendId: string, nickname: string): Promise<Answer>;
  /** POSTs the friend-request notice when a session exists; rejects when it cannot be sent. */
  notify(requestId: string, kind: NoticeKind): Promise<void>;
}

type Client = typeof backendClient;

export function clientFriendsApi(client: Client = backendClient): FriendsApi {
  return {
    call: async (fn, args = {}) => {
      const { data, error } = await client.rpc(fn, args);
      return { data, error };
    },
    list: async (fn, args = {}) => {
      const read = await readAllPages((from, to) => client.rpc(fn, args).range(from, to), PAGE_SIZE, fn);
      return read.ok ? { data: read.rows, error: null } : { data: null, error: read.error };
    },
    createInvite: async (ownerId, ownerName) => {
      const { data, error } = await client
        .from("friend_invites")
        .insert({ owner_id: ownerId, owner_name: ownerName })
        .select("*")
        .single();
      return { data, error };
    },
    saveNickname: async (userId, friendId, nickname) => {
      const { data, error } = await client
        .from("friendships")
        .update({ nickname })
        .eq("user_id", userId)
        .eq("friend_id", friendId)
        .select("friend_id");
      return { data, error };
    },
    notify: async (requestId, kind) => {
      const { data } = await client.auth.getSession();
      const token = data.session?.access_token;
      if (!token) return;
      await postApi(
        "/api/notify-friend-request",
        { requestId, kind },
        { accessToken: async () => token, timeoutMs: NOTICE_TIMEOUT_MS },
      );
    },
  };
}

let shared: FriendsApi | null = null;
/** The api of the page's own backend client, made on first use. */
export function defaultFriendsApi(): FriendsApi {
  shared ??= clientFriendsApi();
  return shared;
}

/** Sends the notice without waiting for it; only a failed send is logged. */
export function notifyFriendRequest(api: FriendsApi, requestId: string, kind: NoticeKind): void {
  api.notify(requestId, kind).catch((error: unknown) => console.error("notify friend request failed:", error));
}
