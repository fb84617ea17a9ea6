// The group invite handed to the Groups screen.
import { useState } from "react";
import { stateContext } from "../ui/stateContext";

export function useGroups() {
  const [pendingInviteId, setPendingInviteId] = useState<string | null>(null);
  return { pendingInviteId, setPendingInviteId, clearPendingInvite: () => setPendingInviteId(null) };
}

export type Groups = ReturnType<typeof useGroups>;

/** The one groups state of the signed-in app, provided by the shell. */
export const [GroupsProvider, useGroupsState] = stateContext<Groups>("Groups");
