// The three lists of the Friends screen: friends, requests to the user and requests from them. They
// load when the user is known and again after every change the screen makes.
import { useCallback, useEffect, useState } from "react";
import { settle, useLatest } from "../backend/query";
import type { FriendsApi } from "./calls";
import { rowsOf, type Friend, type IncomingRequest, type OutgoingRequest } from "./records";

export function useFriendLists(api: FriendsApi, userId: string | undefined) {
  const [loading, setLoading] = useState(true);
  const [friendList, setFriendList] = useState<Friend[]>([]);
  const [incomingRequests, setIncomingRequests] = useState<IncomingRequest[]>([]);
  const [outgoingRequests, setOutgoingRequests] = useState<OutgoingRequest[]>([]);
  const [reloadCount, setReloadCount] = useState(0);
  const { begin } = useLatest();
  const reload = useCallback(() => setReloadCount((n) => n + 1), []);

  useEffect(() => {
    const isLatest = begin();
    if (!userId) return;
    setLoading(true);
    // A list that cannot be read shows as empty.
    const list = async <T>(fn: string): Promise<T[]> => {
      const { data, error } = await settle(api.list(fn));
      return error ? [] : rowsOf<T>(data);
    };
    void Promise.all([
      list<Friend>("list_friends"),
      list<IncomingRequest>("incoming_friend_requests"),
      list<OutgoingRequest>("outgoing_friend_requests"),
    ]).then(([friends, incoming, outgoing]) => {
      if (!isLatest()) return;
      setFriendList(friends);
      setIncomingRequests(incoming);
      setOutgoingRequests(outgoing);
      setLoading(false);
    });
  }, [userId, reloadCount, api, begin]);

  return { loading, friendList, incomingRequests, outgoingRequests, reload };
}

export type FriendLists = ReturnType<typeof useFriendLists>;
