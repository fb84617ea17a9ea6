// The owner's tasks of a shared list as the viewer sees them: read through the viewer's own row rules,
// read again on every change of the owner's tasks, ticked at once on screen, and deleted from.
import { useCallback, useEffect, useRef, useState } from "react";
import { feedClient } from "../backend/feed";
import { useChangeFeed } from "../store/changeFeed";
import { rowToTask } from "../store/mappers";
import type { Task } from "../store/tasks";
import { deleteSharedTask, readSharedTasks, setSharedTaskDone } from "./calls";
import type { ListShare } from "./records";
import { toggledItem } from "./sharedItems";
import { useSharedListLoads } from "./useSharedListLoads";

export function useSharedItems(share: ListShare, viewer: string, token: string | null) {
  const [items, setItems] = useState<Task[]>([]);
  const [loading, setLoading] = useState(true);
  const loads = useSharedListLoads();
  const { owner_id: owner, list_type: type, list_key: key } = share;

  const loadSharedItems = useCallback(async () => {
    const isLatest = loads.begin();
    const read = await readSharedTasks(owner, type, key);
    if (!isLatest()) return;
    if (!read.ok) console.error("load shared list failed:", read.error);
    else setItems(read.rows.map(rowToTask));
    setLoading(false);
  }, [owner, type, key, loads]);

  useEffect(() => {
    void loadSharedItems();
  }, [loadSharedItems]);

  // One read at a time for the feed: changes arriving while it is out make one more read after it,
  // so a burst of changes (a long list written at once) shows the list instead of restarting its read.
  // The read after it is of the list shown then, should the share have changed meanwhile.
  const feedRead = useRef({ out: false, again: false });
  const latestLoad = useRef(loadSharedItems);
  latestLoad.current = loadSharedItems;
  const readForFeed = useCallback(() => {
    const state = feedRead.current;
    if (state.out) {
      state.again = true;
      return;
    }
    state.out = true;
    void latestLoad.current().finally(() => {
      state.out = false;
      if (state.again) {
        state.again = false;
        readForFeed();
      }
    });
  }, []);

  useChangeFeed(feedClient, {
    enabled: !!owner,
    token,
    table: "tasks",
    filter: `user_id=eq.${owner}`,
    onChange: readForFeed,
    onJoin: readForFeed,
  });

  // `done` is what the user sees the circle change to; the backend sets exactly that, so a tick made on a
  // view that is behind cannot undo one it did not show.
  const toggleSharedItem = async (taskId: string, day: string, done: boolean) => {
    loads.tickStarted();
    setItems((list) => list.map((t) => (t.id === taskId ? toggledItem(t, day, viewer, done) : t)));
    const { error } = await setSharedTaskDone(taskId, day, done);
    if (error) console.error("toggle shared task failed:", error);
    // Loads answered meanwhile were dropped: the stored state is read once the last tick is in.
    if (loads.tickAnswered()) void loadSharedItems();
  };

  const deleteSharedItem = async (taskId: string) => {
    if (share.permission !== "edit") return;
    // Not examined: the reload shows what is stored.
    await deleteSharedTask(taskId);
    void loadSharedItems();
  };

  return { items, loading, loadSharedItems, toggleSharedItem, deleteSharedItem };
}

export type SharedItems = ReturnType<typeof useSharedItems>;
