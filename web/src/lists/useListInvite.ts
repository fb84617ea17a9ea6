// The list invite the user arrived with: looked up, then accepted or declined. A link that is no
// UUID, names no invite or fails to read says so; the user's own link is dropped without a banner.
import { useEffect, useState } from "react";
import { isUuid } from "../backend/invites";
import { useRead } from "../backend/query";
import { useAuth } from "../session/AuthContext";
import type { ListShareInvite } from "../sharing/records";
import { useSharingState } from "../sharing/useSharing";
import { readListInvite } from "./calls";
import { useListsState } from "./useLists";

const badLink = "That invite link doesn't look right.";
const acceptFailed = "Couldn't accept that invite — try again.";

export function useListInvite() {
  const { pendingListInviteId: id, clearPendingListInvite } = useListsState();
  const { acceptListInvite } = useSharingState();
  const userId = useAuth()?.user?.id ?? null;
  const [invite, setInvite] = useState<ListShareInvite | null>(null);
  const [message, setMessage] = useState("");
  const [accepting, setAccepting] = useState(false);

  const refuse = () => {
    setInvite(null);
    setMessage(badLink);
  };
  useEffect(() => {
    if (id && !isUuid(id)) {
      setInvite(null);
      setMessage(badLink);
    }
  }, [id]);
  useRead(
    id && isUuid(id) ? () => readListInvite(id) : null,
    {
      label: "list invite lookup",
      onData: (rows) => {
        const row = Array.isArray(rows) ? rows[0] : undefined;
        if (!row) return refuse();
        // One's own link offers nothing to accept.
        if (row.owner_id === userId) {
          setInvite(null);
          clearPendingListInvite();
        } else {
          setInvite(row);
        }
      },
      onError: refuse,
    },
    [id],
  );

  const accept = async () => {
    if (!invite || accepting) return;
    setAccepting(true);
    const ok = await acceptListInvite(invite);
    setAccepting(false);
    if (ok === true) {
      setInvite(null);
      setMessage("");
      clearPendingListInvite();
    } else {
      setMessage(acceptFailed);
    }
  };

  const decline = () => {
    setInvite(null);
    clearPendingListInvite();
  };

  return { invite, message, accepting, accept, decline };
}
