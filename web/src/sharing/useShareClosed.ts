// The owner removed the viewer, or a block ended the share: the view closes.
import { feedClient } from "../backend/feed";
import { useChangeFeed } from "../store/changeFeed";

export function useShareClosed(shareId: string | undefined, token: string | null, close: () => void) {
  useChangeFeed(feedClient, {
    enabled: !!shareId,
    token,
    table: "list_shares",
    filter: `id=eq.${shareId}`,
    onChange: (event) => {
      if (event.eventType === "DELETE") close();
    },
  });
}
