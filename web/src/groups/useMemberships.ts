// The user's groups. A failed read keeps what was loaded before: no answer is not "no groups".
// "Loading" is only the first read for a user: a reload after a save keeps the screen (and the field
// being typed in) where it is.
import { useEffect, useRef, useState } from "react";
import { useRead } from "../backend/query";
import { readMemberships } from "./calls";
import type { Group } from "./records";

export function useMemberships(userId: string | null, reloadKey: number, onLoaded: (groups: Group[]) => void) {
  const [loading, setLoading] = useState(true);
  const [myGroups, setMyGroups] = useState<Group[]>([]);
  // Read at least once; until then a failed read shows no groups, not an example.
  const groupsRead = useRef(false);
  const [groupsUnread, setGroupsUnread] = useState(false);

  useEffect(() => {
    groupsRead.current = false;
    if (userId) setLoading(true);
  }, [userId]);
  useRead(
    userId ? () => readMemberships(userId) : null,
    {
      label: "load groups",
      onData: (groups) => {
        groupsRead.current = true;
        setGroupsUnread(false);
        setMyGroups(groups);
        onLoaded(groups);
        setLoading(false);
      },
      onError: () => {
        setGroupsUnread((unread) => unread || !groupsRead.current);
        setLoading(false);
      },
    },
    [userId, reloadKey],
  );

  return { loading, myGroups, groupsUnread };
}

export type Memberships = ReturnType<typeof useMemberships>;
