// Notification rows as the bell lists them, and the pure rules it draws them by.
import type { FeedEvent } from "../store/changeFeed";
import type { Row } from "../store/client";

export interface NotificationRow {
  id: string;
  user_id: string;
  title: string;
  body: string;
  read: boolean;
  created_at: string;
}

export const LIST_LIMIT = 30;

const text = (v: unknown): string => (typeof v === "string" ? v : "");

/** A row as the backend sent it, or null when it lacks an id. */
export function toNotification(row: Row | null | undefined): NotificationRow | null {
  if (!row || typeof row.id !== "string") return null;
  return {
    id: row.id,
    user_id: text(row.user_id),
    title: text(row.title),
    body: text(row.body),
    read: row.read === true,
    created_at: text(row.created_at),
  };
}

export const unreadCount = (rows: readonly NotificationRow[]): number => rows.filter((r) => r.read !== true).length;

/** The age of a time stamp: "just now", "5m ago", "3h ago", "2d ago", else the short date. */
export function formatRelativeTime(stamp: string, now: number = Date.now()): string {
  const then = new Date(stamp).getTime();
  const minutes = Math.floor((now - then) / 60000);
  if (!(minutes >= 1)) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}d ago`;
  return new Date(then).toLocaleDateString(undefined, { month: "short", day: "numeric" });
}

/**
 * A feed event laid over the list: a new row goes on top (newest first, at most 30), a changed one
 * is replaced where it stands, a removed one leaves. A row that is read on screen stays read.
 */
export function applyFeedEvent(rows: readonly NotificationRow[], event: FeedEvent): NotificationRow[] {
  if (event.eventType === "DELETE") {
    const id = event.old?.id;
    return rows.filter((r) => r.id !== id);
  }
  const row = toNotification(event.new);
  if (!row) return [...rows];
  const at = rows.findIndex((r) => r.id === row.id);
  if (at >= 0) {
    const next = [...rows];
    next[at] = { ...row, read: row.read || rows[at].read };
    return next;
  }
  if (event.eventType !== "INSERT") return [...rows];
  return [row, ...rows].slice(0, LIST_LIMIT);
}

/**
 * A fresh read of the newest rows laid over the list: one row per id (the read's, staying read if it
 * was read on screen), newest first, at most 30.
 */
export function mergeNewest(rows: readonly NotificationRow[], loaded: readonly NotificationRow[]): NotificationRow[] {
  const byId = new Map(rows.map((r) => [r.id, r]));
  for (const row of loaded) byId.set(row.id, { ...row, read: row.read || byId.get(row.id)?.read === true });
  return [...byId.values()]
    .sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0))
    .slice(0, LIST_LIMIT);
}
