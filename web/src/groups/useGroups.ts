// The group invite handed to the Groups screen.
import { useState } from "react";

export function useGroups() {
  const [pendingInviteId, setPendingInviteId] = useState<string | null>(null);
  return { pendingInviteId, setPendingInviteId, clearPendingInvite: () => setPendingInviteId(null) };
}

export type Groups = ReturnType<typeof useGroups>;
