// What the user does to a friend or a request: answer it, remove or block a friend (asked first),
// and the friend card open on screen. Each change reloads the lists.
import { useState } from "react";
import { settle } from "../backend/query";
import { notifyFriendRequest, type FriendsApi } from "./calls";
import type { Friend } from "./records";

export type Confirm = (message: string) => boolean;

export function useFriendActions(
  api: FriendsApi,
  friendList: readonly Friend[],
  reload: () => void,
  confirm: Confirm = (m) => window.confirm(m),
) {
  const [openFriend, setOpenFriend] = useState<Friend | null>(null);
  const nameOf = (friendId: string) => friendList.find((f) => f.friend_id === friendId)?.name;

  const respondToFriendRequest = async (requestId: string, accept: boolean) => {
    const { error } = await settle(api.call("respond_friend_request", { p_request_id: requestId, p_accept: accept }));
    if (error) {
      console.error("respond to friend request failed:", error);
      return;
    }
    reload();
    if (accept) notifyFriendRequest(api, requestId, "accepted");
  };

  const removeFriend = async (friendId: string) => {
    const who = nameOf(friendId) || "this friend";
    if (!confirm(`Remove ${who} from your friends?`)) return;
    const { error } = await settle(api.call("remove_friend", { p_friend_id: friendId }));
    if (error) console.error("remove friend failed:", error);
    else reload();
  };

  const blockFriend = async (friendId: string) => {
    const who = nameOf(friendId) || "this person";
    const question =
      `Block ${who}? They'll be removed from every group and shared list you're both in, and won't be able ` +
      "to reach you again. This is silent — they won't be told.";
    if (!confirm(question)) return;
    const { error } = await settle(api.call("block_user", { p_target: friendId }));
    if (error) {
      console.error("block user failed:", error);
      return;
    }
    setOpenFriend(null);
    reload();
  };

  return { openFriend, setOpenFriend, respondToFriendRequest, removeFriend, blockFriend };
}

export type FriendActions = ReturnType<typeof useFriendActions>;
