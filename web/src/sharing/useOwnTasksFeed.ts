// The owner's planner follows changes that others make to its tasks (a share recipient's item or tick)
// through the store's read side, so they show at once and are never written back.
import { useChangeFeed, feedEventToRemote } from "../store/changeFeed";
import type { CollectionSyncHandle } from "../store/useCollectionSync";
import { feedClient, useAccessToken } from "./feed";

export function useOwnTasksFeed({ userId, enabled, tasks }: { userId: string | null | undefined; enabled: boolean; tasks: CollectionSyncHandle | undefined }) {
  const token = useAccessToken(enabled ? userId : null);
  useChangeFeed(feedClient, {
    enabled: enabled && !!userId && !!tasks,
    token,
    table: "tasks",
    filter: userId ? `user_id=eq.${userId}` : undefined,
    onChange: (event) => {
      const { rows, removed } = feedEventToRemote(event);
      tasks?.applyRemote(rows, removed);
    },
  });
}
