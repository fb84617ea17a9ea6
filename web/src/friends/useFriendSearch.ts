// The user-name search: sent a moment after the last key, only for two characters or more; the
// answer of a search that a newer one has overtaken is dropped.
import { useEffect, useState } from "react";
import { settle, useLatest } from "../backend/query";
import type { FriendsApi } from "./calls";
import { rowsOf, type SearchResult } from "./records";

export const SEARCH_DELAY_MS = 350;

export function useFriendSearch(api: FriendsApi) {
  const [searchQuery, setSearchQuery] = useState("");
  const [searchResults, setSearchResults] = useState<SearchResult[]>([]);
  const [searching, setSearching] = useState(false);
  const { begin } = useLatest();

  useEffect(() => {
    const isLatest = begin();
    const query = searchQuery.trim();
    if (query.length < 2) {
      setSearchResults([]);
      setSearching(false);
      return;
    }
    setSearching(true);
    const timer = setTimeout(() => {
      void settle(api.call("search_users_by_username", { p_query: query })).then(({ data, error }) => {
        if (!isLatest()) return;
        if (error) {
          console.error("username search failed:", error);
          setSearchResults([]);
        } else {
          setSearchResults(rowsOf<SearchResult>(data));
        }
        setSearching(false);
      });
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [searchQuery, api, begin]);

  return { searchQuery, setSearchQuery, searchResults, searching };
}

export type FriendSearch = ReturnType<typeof useFriendSearch>;
