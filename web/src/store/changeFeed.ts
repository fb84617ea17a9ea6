// Change-feed subscriptions for the features that show other users' changes
// live. A subscription is opened with the user's token and opened again after
// the connection failed or timed out; its events go to the store's read side
// (`applyRemote` of a collection), never straight into state.
import { useEffect, useRef } from "react";
import type { Row } from "./client";

/** One row change as the feed delivers it. */
export interface FeedEvent {
  eventType: "INSERT" | "UPDATE" | "DELETE";
  new: Row;
  old: Row;
}

export type FeedStatus = "SUBSCRIBED" | "TIMED_OUT" | "CLOSED" | "CHANNEL_ERROR";

/** The part of the backend client's feed interface used here (the client has it unchanged). */
export interface FeedChannel {
  on(
    type: "postgres_changes",
    filter: { event: "*" | "INSERT" | "UPDATE" | "DELETE"; schema: string; table: string; filter?: string },
    callback: (event: FeedEvent) => void,
  ): FeedChannel;
  subscribe(callback?: (status: FeedStatus, error?: Error) => void): FeedChannel;
}

export interface FeedClient {
  channel(name: string): FeedChannel;
  removeChannel(channel: FeedChannel): Promise<unknown> | unknown;
  realtime: { setAuth(token: string | null): unknown };
}

export interface ChangeFeedOptions {
  table: string;
  /** A filter in the feed's form, such as "list_id=eq.<id>". */
  filter?: string;
  /** The signed-in user's access token (the feed's row rules are the user's). */
  token: string | null;
  onChange: (event: FeedEvent) => void;
  /** Delay before opening again after the n-th failure in a row (n from 1). */
  reopenDelayMs?: (failures: number) => number;
  log?: (message: string, error: unknown) => void;
}

const defaultReopenDelay = (failures: number) => Math.min(30_000, 1000 * 2 ** (failures - 1));
let channelSeq = 0;

/** Open a subscription; returns the function that closes it for good. */
export function openChangeFeed(client: FeedClient, options: ChangeFeedOptions): () => void {
  const reopenDelay = options.reopenDelayMs ?? defaultReopenDelay;
  const log = options.log ?? ((m, e) => console.error(m, e));
  let channel: FeedChannel | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let failures = 0;
  let closed = false;

  const open = () => {
    if (closed) return;
    if (options.token) client.realtime.setAuth(options.token);
    channelSeq += 1;
    const own = client
      .channel(`store:${options.table}:${channelSeq}`)
      .on("postgres_changes", { event: "*", schema: "public", table: options.table, filter: options.filter }, (event) => {
        if (!closed && channel === own) options.onChange(event);
      });
    channel = own;
    own.subscribe((status, error) => {
      if (closed || channel !== own) return;
      if (status === "SUBSCRIBED") {
        failures = 0;
        return;
      }
      if (status === "CLOSED" && !error) return;
      // Failed or timed out (the connection dropped): open a new subscription after a pause.
      log(`${options.table} feed ${status.toLowerCase()}:`, error ?? status);
      failures += 1;
      channel = null;
      void client.removeChannel(own);
      timer = setTimeout(() => {
        timer = null;
        open();
      }, reopenDelay(failures));
    });
  };

  open();
  return () => {
    closed = true;
    if (timer !== null) clearTimeout(timer);
    if (channel) void client.removeChannel(channel);
    channel = null;
  };
}

/**
 * A feature hook's subscription: open while `enabled` with a token, closed on
 * unmount, opened again when the table, filter or token changes.
 */
export function useChangeFeed(client: FeedClient, options: ChangeFeedOptions & { enabled: boolean }): void {
  const latest = useRef(options);
  latest.current = options;
  const { enabled, table, filter, token } = options;
  useEffect(() => {
    if (!enabled || !token) return;
    return openChangeFeed(client, {
      ...latest.current,
      onChange: (event) => latest.current.onChange(event),
    });
  }, [client, enabled, table, filter, token]);
}

/** A feed event as the read side takes it: changed rows, and removed ids. */
export function feedEventToRemote(event: FeedEvent): { rows: Row[]; removed: string[] } {
  if (event.eventType === "DELETE") {
    const id = event.old?.id;
    return { rows: [], removed: typeof id === "string" ? [id] : [] };
  }
  return { rows: event.new && typeof event.new.id === "string" ? [event.new] : [], removed: [] };
}
