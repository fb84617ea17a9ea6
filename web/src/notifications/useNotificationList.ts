// One bell's list: the user's newest 30 rows, loaded when the user is known, kept live through the
// change feed, and marked read at once on screen, then in the backend.
import { useEffect, useRef, useState } from "react";
import { settle, useRead } from "../backend/query";
import { useChangeFeed } from "../store/changeFeed";
import type { NotificationClient } from "./calls";
import { applyFeedEvent, LIST_LIMIT, mergeNewest, toNotification, type NotificationRow } from "./records";

/** The session's access token, following sign-in and refresh. */
export function useAccessToken(client: NotificationClient): string | null {
  const [token, setToken] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    void client.auth.getSession().then(
      ({ data }) => {
        if (alive) setToken(data.session?.access_token ?? null);
      },
      () => undefined,
    );
    const { data } = client.auth.onAuthStateChange((_event, session) => setToken(session?.access_token ?? null));
    return () => {
      alive = false;
      data.subscription.unsubscribe();
    };
  }, [client]);
  return token;
}

const readNewest = (client: NotificationClient, userId: string) =>
  Promise.resolve(
    client
      .from("notifications")
      .select("*")
      .eq("user_id", userId)
      .order("created_at", { ascending: false })
      .limit(LIST_LIMIT),
  );

const loadedRows = (data: unknown): NotificationRow[] =>
  Array.isArray(data) ? data.map(toNotification).filter((r): r is NotificationRow => r !== null) : [];

export function useNotificationList(client: NotificationClient, userId: string | undefined) {
  const [rows, setRows] = useState<NotificationRow[]>([]);
  const [loaded, setLoaded] = useState(false);
  const token = useAccessToken(client);
  const current = useRef(userId);
  current.current = userId;

  useEffect(() => {
    setRows([]);
    setLoaded(false);
  }, [client, userId]);
  useRead<unknown>(
    userId ? () => readNewest(client, userId) : null,
    {
      label: "load notifications",
      // Rows the feed brought while the load was on its way stay in.
      onData: (data) => {
        setRows((early) => mergeNewest(early, loadedRows(data)));
        setLoaded(true);
      },
      onError: () => setLoaded(true),
    },
    [client, userId],
  );

  useChangeFeed(client, {
    enabled: !!userId,
    table: "notifications",
    filter: userId ? `user_id=eq.${userId}` : undefined,
    token,
    onChange: (event) => setRows((list) => applyFeedEvent(list, event)),
    // What arrived while the channel was down is read again.
    onJoin: () => {
      const uid = userId;
      if (!uid) return;
      void settle(readNewest(client, uid)).then(({ data, error }) => {
        if (!error && current.current === uid) setRows((list) => mergeNewest(list, loadedRows(data)));
      });
    },
  });

  const report = (answer: PromiseLike<{ error: unknown }>) =>
    void Promise.resolve(answer).then(
      ({ error }) => {
        if (error) console.error("mark notification read failed:", error);
      },
      (error: unknown) => console.error("mark notification read failed:", error),
    );

  const markNotificationRead = (id: string) => {
    setRows((list) => list.map((r) => (r.id === id ? { ...r, read: true } : r)));
    report(client.from("notifications").update({ read: true }).eq("id", id));
  };

  /** Marks the listed unread rows only: a row that came in unseen stays unread. */
  const markAllNotificationsRead = () => {
    const ids = rows.filter((r) => r.read !== true).map((r) => r.id);
    if (ids.length === 0 || !current.current) return;
    setRows((list) => list.map((r) => (ids.includes(r.id) ? { ...r, read: true } : r)));
    report(client.from("notifications").update({ read: true }).eq("user_id", current.current).in("id", ids));
  };

  return { rows, loaded, markNotificationRead, markAllNotificationsRead };
}
