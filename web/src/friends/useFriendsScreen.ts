// The Friends screen's state and operations: the three lists, the user-name search, invite links,
// requests, nicknames, removal and blocking. Everything lives while the screen is mounted.
import { useEffect, useRef, useState } from "react";
import { publicOrigin } from "../backend/settings";
import { notifyFriendRequest, type FriendsApi } from "./backend";
import { firstRow, rowsOf, type Friend, type FriendInvite, type IncomingRequest, type OutgoingRequest, type SearchResult } from "./records";

export const SEARCH_DELAY_MS = 350;

export const friendsTexts = {
  badInvite: "That invite link doesn't look right.",
  redeemFailed: "Couldn't send that request — try again.",
} as const;

export interface FriendsScreenOptions {
  api: FriendsApi;
  userId: string | undefined;
  name: string;
  pendingFriendInviteId: string | null;
  clearPendingFriendInvite: () => void;
  confirm?: (message: string) => boolean;
  writeClipboard?: (text: string) => Promise<void>;
}

function browserClipboard(text: string): Promise<void> {
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (!clipboard?.writeText) return Promise.reject(new Error("no clipboard"));
  return clipboard.writeText(text);
}

export function useFriendsScreen(options: FriendsScreenOptions) {
  const { api, userId, name, pendingFriendInviteId, clearPendingFriendInvite } = options;
  const confirm = options.confirm ?? ((message: string) => window.confirm(message));
  const writeClipboard = options.writeClipboard ?? browserClipboard;

  const [loading, setLoading] = useState(true);
  const [friendList, setFriendList] = useState<Friend[]>([]);
  const [incomingRequests, setIncomingRequests] = useState<IncomingRequest[]>([]);
  const [outgoingRequests, setOutgoingRequests] = useState<OutgoingRequest[]>([]);
  const [reloadCount, setReloadCount] = useState(0);
  const [inviteLink, setInviteLink] = useState("");
  const [inviteCopied, setInviteCopied] = useState(false);
  const [pendingInvite, setPendingInvite] = useState<FriendInvite | null>(null);
  const [inviteError, setInviteError] = useState("");
  const [openFriend, setOpenFriend] = useState<Friend | null>(null);
  const [nicknameEdits, setNicknameEdits] = useState<Record<string, string>>({});
  const [searchQuery, setSearchQuery] = useState("");
  const [searchResults, setSearchResults] = useState<SearchResult[]>([]);
  const [searching, setSearching] = useState(false);
  const [openProfileUserId, setOpenProfileUserId] = useState<string | null>(null);

  const reload = () => setReloadCount((n) => n + 1);

  // The newest search; replies of older ones are dropped.
  const searchRound = useRef(0);
  useEffect(() => {
    const round = ++searchRound.current;
    const query = searchQuery.trim();
    if (query.length < 2) {
      setSearchResults([]);
      setSearching(false);
      return;
    }
    setSearching(true);
    const timer = setTimeout(() => {
      void api.call("search_users_by_username", { p_query: query }).then(
        ({ data, error }) => {
          if (round !== searchRound.current) return;
          if (error) {
            console.error("username search failed:", error);
            setSearchResults([]);
          } else {
            setSearchResults(rowsOf<SearchResult>(data));
          }
          setSearching(false);
        },
        (error: unknown) => {
          if (round !== searchRound.current) return;
          console.error("username search failed:", error);
          setSearchResults([]);
          setSearching(false);
        },
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [searchQuery, api]);

  useEffect(() => {
    if (!userId) return;
    let current = true;
    setLoading(true);
    const list = (fn: string) =>
      api.list(fn).then(
        ({ data, error }) => (error ? [] : rowsOf(data)),
        () => [],
      );
    void Promise.all([list("list_friends"), list("incoming_friend_requests"), list("outgoing_friend_requests")]).then(
      ([friends, incoming, outgoing]) => {
        if (!current) return;
        setFriendList(friends as Friend[]);
        setIncomingRequests(incoming as IncomingRequest[]);
        setOutgoingRequests(outgoing as OutgoingRequest[]);
        setLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [userId, reloadCount, api]);

  useEffect(() => {
    if (!pendingFriendInviteId) return;
    let current = true;
    const refuse = () => {
      setInviteError(friendsTexts.badInvite);
      clearPendingFriendInvite();
    };
    api.call("get_friend_invite", { p_id: pendingFriendInviteId }).then(
      ({ data, error }) => {
        if (!current) return;
        const row = error ? null : firstRow<FriendInvite>(data);
        if (!row) return refuse();
        if (row.owner_id === userId) {
          // One's own link: nothing to ask.
          clearPendingFriendInvite();
          return;
        }
        setPendingInvite(row);
      },
      () => current && refuse(),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs per pending id; the callback is App's
  }, [pendingFriendInviteId, api]);

  const createFriendInvite = async () => {
    if (!userId) return;
    const { data, error } = await api.createInvite(userId, name || "Someone");
    const row = firstRow<FriendInvite>(data);
    if (error || !row?.id) {
      console.error("create friend invite failed:", error);
      return;
    }
    setInviteLink(`${publicOrigin()}/?friendjoin=${row.id}`);
    setInviteCopied(false);
  };

  const copyFriendInvite = async () => {
    try {
      await writeClipboard(inviteLink);
      setInviteCopied(true);
    } catch {
      // A refused clipboard changes nothing.
    }
  };

  const redeemFriendInvite = async () => {
    const inviteId = pendingFriendInviteId;
    if (!inviteId) return;
    const { data, error } = await api.call("redeem_friend_invite", { p_invite_id: inviteId });
    if (error) {
      console.error("redeem friend invite failed:", error);
      setInviteError(friendsTexts.redeemFailed);
      return;
    }
    setInviteError("");
    setPendingInvite(null);
    clearPendingFriendInvite();
    reload();
    if (typeof data === "string" && data) notifyFriendRequest(api, data, "requested");
  };

  const dismissFriendInvite = () => {
    setPendingInvite(null);
    setInviteError("");
    clearPendingFriendInvite();
  };

  const respondToFriendRequest = async (requestId: string, accept: boolean) => {
    const { error } = await api.call("respond_friend_request", { p_request_id: requestId, p_accept: accept });
    if (error) {
      console.error("respond to friend request failed:", error);
      return;
    }
    reload();
    if (accept) notifyFriendRequest(api, requestId, "accepted");
  };

  const nameOf = (friendId: string) => friendList.find((f) => f.friend_id === friendId)?.name;

  const removeFriend = async (friendId: string) => {
    const who = nameOf(friendId) || "this friend";
    if (!confirm(`Remove ${who} from your friends?`)) return;
    const { error } = await api.call("remove_friend", { p_friend_id: friendId });
    if (error) console.error("remove friend failed:", error);
    else reload();
  };

  const blockFriend = async (friendId: string) => {
    const who = nameOf(friendId) || "this person";
    const question =
      `Block ${who}? They'll be removed from every group and shared list you're both in, and won't be able ` +
      "to reach you again. This is silent — they won't be told.";
    if (!confirm(question)) return;
    const { error } = await api.call("block_user", { p_target: friendId });
    if (error) {
      console.error("block user failed:", error);
      return;
    }
    setOpenFriend(null);
    reload();
  };

  const nicknameValue = (friend: Friend): string =>
    Object.prototype.hasOwnProperty.call(nicknameEdits, friend.friend_id)
      ? nicknameEdits[friend.friend_id]
      : friend.nickname ?? "";

  const editNickname = (friendId: string, text: string) => setNicknameEdits((edits) => ({ ...edits, [friendId]: text }));

  const saveNickname = async (friendId: string) => {
    if (!userId || !Object.prototype.hasOwnProperty.call(nicknameEdits, friendId)) return;
    try {
      const { data, error } = await api.saveNickname(userId, friendId, nicknameEdits[friendId]);
      if (error || rowsOf(data).length === 0) console.error("save nickname failed:", error ?? "no row matched");
    } catch (error) {
      console.error("save nickname failed:", error);
    }
    reload();
  };

  return {
    loading,
    friendList,
    incomingRequests,
    outgoingRequests,
    inviteLink,
    inviteCopied,
    pendingInvite,
    inviteError,
    openFriend,
    setOpenFriend,
    searchQuery,
    setSearchQuery,
    searchResults,
    searching,
    openProfileUserId,
    setOpenProfileUserId,
    createFriendInvite,
    copyFriendInvite,
    redeemFriendInvite,
    dismissFriendInvite,
    respondToFriendRequest,
    removeFriend,
    blockFriend,
    nicknameValue,
    editNickname,
    saveNickname,
  };
}

export type FriendsScreenState = ReturnType<typeof useFriendsScreen>;
