// A scripted stand-in for the friends backend in component tests: each procedure answers from its
// handler (none: an empty list), and every call is recorded.
import type { Answer, FriendsApi, NoticeKind } from "../calls";

type Handler = (args: Record<string, unknown>) => Answer | Promise<Answer>;

export interface FakeFriendsApi extends FriendsApi {
  calls: { fn: string; args: Record<string, unknown> }[];
  notices: { requestId: string; kind: NoticeKind }[];
  handlers: Record<string, Handler>;
  callsOf(fn: string): Record<string, unknown>[];
}

export const ok = (data: unknown): Answer => ({ data, error: null });
export const failed = (message = "boom"): Answer => ({ data: null, error: { message } });

export function fakeFriendsApi(handlers: Record<string, Handler> = {}): FakeFriendsApi {
  const api: FakeFriendsApi = {
    calls: [],
    notices: [],
    handlers,
    callsOf: (fn) => api.calls.filter((c) => c.fn === fn).map((c) => c.args),
    call: async (fn, args = {}) => {
      api.calls.push({ fn, args });
      const handler = api.handlers[fn];
      return handler ? handler(args) : ok([]);
    },
    list: (fn, args) => api.call(fn, args),
    createInvite: async (ownerId, ownerName) => {
      api.calls.push({ fn: "createInvite", args: { ownerId, ownerName } });
      const handler = api.handlers.createInvite;
      return handler ? handler({ ownerId, ownerName }) : ok({ id: "inv-1", owner_id: ownerId, owner_name: ownerName });
    },
    saveNickname: async (userId, friendId, nickname) => {
      api.calls.push({ fn: "saveNickname", args: { userId, friendId, nickname } });
      const handler = api.handlers.saveNickname;
      return handler ? handler({ userId, friendId, nickname }) : ok([{ friend_id: friendId }]);
    },
    notify: async (requestId, kind) => {
      api.notices.push({ requestId, kind });
    },
  };
  return api;
}
