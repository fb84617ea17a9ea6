// The lists home's choices: the list kind open on "list-detail", favourites and public lists.
import { useState } from "react";
import type { ListRef } from "../store/profile";
import { stateContext } from "../ui/stateContext";

export const hasListRef = (list: readonly ListRef[], type: string, key: string): boolean =>
  list.some((r) => r.type === type && r.key === key);

/** The same list with every {type, key} entry removed, or with one appended when there was none. */
export function toggleListRef(list: readonly ListRef[], type: string, key: string): ListRef[] {
  return hasListRef(list, type, key)
    ? list.filter((r) => !(r.type === type && r.key === key))
    : [...list, { type, key }];
}

export function useLists() {
  const [activeListCategory, setActiveListCategory] = useState<string | null>(null);
  const [favoriteLists, setFavoriteLists] = useState<ListRef[]>([]);
  const [publicLists, setPublicLists] = useState<ListRef[]>([]);
  const [pendingListInviteId, setPendingListInviteId] = useState<string | null>(null);
  return {
    activeListCategory,
    setActiveListCategory,
    favoriteLists,
    setFavoriteLists,
    publicLists,
    setPublicLists,
    pendingListInviteId,
    setPendingListInviteId,
    clearPendingListInvite: () => setPendingListInviteId(null),
    toggleFavoriteList: (type: string, key: string) => setFavoriteLists((prev) => toggleListRef(prev, type, key)),
    togglePublicList: (type: string, key: string) => setPublicLists((prev) => toggleListRef(prev, type, key)),
  };
}

export type Lists = ReturnType<typeof useLists>;

/** The one lists state of the signed-in app, provided by the shell. */
export const [ListsProvider, useListsState] = stateContext<Lists>("Lists");
