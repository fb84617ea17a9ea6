// What the two profile cards read: a found person's public profile and public lists (with the
// request the card sends), and a friend's profile.
import { useEffect, useState } from "react";
import { settle, useLatest, useRead } from "../backend/query";
import { notifyFriendRequest, type FriendsApi } from "./calls";
import { firstRow, rowsOf, type FriendProfileRow, type PublicListRow, type PublicProfileRow } from "./records";

export function usePublicProfile(api: FriendsApi, userId: string) {
  const [profileRow, setProfileRow] = useState<PublicProfileRow | null>(null);
  const [profileLoaded, setProfileLoaded] = useState(false);
  const [requestSent, setRequestSent] = useState(false);
  const [publicListRows, setPublicListRows] = useState<PublicListRow[]>([]);

  useEffect(() => {
    setProfileRow(null);
    setProfileLoaded(false);
  }, [userId, api]);
  // A failed call is not a missing profile: it is only logged.
  useRead<unknown>(
    () => api.call("public_profile", { p_user_id: userId }),
    {
      label: "public profile fetch",
      onData: (data) => {
        setProfileRow(firstRow<PublicProfileRow>(data));
        setProfileLoaded(true);
      },
    },
    [userId, api],
  );
  useRead<unknown>(
    () => api.call("public_list_names", { p_owner: userId }),
    { label: "public list names fetch", onData: (data) => setPublicListRows(rowsOf<PublicListRow>(data)) },
    [userId, api],
  );

  const sendFriendRequest = async () => {
    const { data, error } = await settle(api.call("send_friend_request", { p_target: userId }));
    if (error) {
      console.error("send friend request failed:", error);
      return;
    }
    setRequestSent(true);
    if (typeof data === "string" && data) notifyFriendRequest(api, data, "requested");
  };

  return { profileRow, profileLoaded, requestSent, publicListRows, sendFriendRequest };
}

/** A friend's profile; a failure leaves it empty, so the card shows the friend row's name and nothing more. */
export function useFriendProfile(api: FriendsApi, friendId: string): FriendProfileRow | null {
  const [profileRow, setProfileRow] = useState<FriendProfileRow | null>(null);
  const { begin } = useLatest();
  useEffect(() => {
    const isLatest = begin();
    setProfileRow(null);
    void settle(api.call("friend_profile", { p_friend_id: friendId })).then(({ data, error }) => {
      if (isLatest()) setProfileRow(error ? null : firstRow<FriendProfileRow>(data));
    });
  }, [friendId, api, begin]);
  return profileRow;
}
