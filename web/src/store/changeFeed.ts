// Change-feed subscriptions for the features that show other users' changes
// live. A subscription is opened with the user's token and opened again after
// the connection failed or timed out; its events go to the store's read side
// (`applyRemote` of a collection), never straight into state. A new token is
// handed to the open channel, and every join is reported so its feature can read
// what was committed while the channel was down.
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

/** One table's changes on a channel. */
export interface FeedBinding {
  table: string;
  /** A filter in the feed's form, such as "list_id=eq.<id>". */
  filter?: string;
  onChange: (event: FeedEvent) => void;
}

interface FeedChannelOptions {
  /** The signed-in user's access token (the feed's row rules are the user's). */
  token: string | null;
  /** After every join (the first, and each after a reconnect): read what the feed may have missed. */
  onJoin?: () => void;
  /** Delay before opening again after the n-th failure in a row (n from 1). */
  reopenDelayMs?: (failures: number) => number;
  log?: (message: string, error: unknown) => void;
}

export interface ChangeFeedOptions extends FeedChannelOptions, FeedBinding {}

/** Several tables on one channel (one join holds them all), named in logs by `label`. */
export interface ChannelFeedOptions extends FeedChannelOptions {
  label: string;
  bindings: readonly FeedBinding[];
}

/** 1 s, 2 s, 4 s … up to 30 s after the first, second, third … failure in a row. */
export const defaultReopenDelay = (failures: number) => Math.min(30_000, 1000 * 2 ** (failures - 1));
let channelSeq = 0;

export interface OpenFeed {
  /** Closes it for good. */
  close(): void;
  /** Hands a refreshed token to the channel, which stays joined. */
  setToken(token: string | null): void;
}

/** Open a subscription to one table. */
export function openChangeFeed(client: FeedClient, options: ChangeFeedOptions): OpenFeed {
  const { table, filter, onChange } = options;
  return openChannelFeed(client, { ...options, label: table, bindings: [{ table, filter, onChange }] });
}

/** Open a subscription to several tables on one channel. */
export function openChannelFeed(client: FeedClient, options: ChannelFeedOptions): OpenFeed {
  const reopenDelay = options.reopenDelayMs ?? defaultReopenDelay;
  const log = options.log ?? ((m, e) => console.error(m, e));
  let channel: FeedChannel | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let failures = 0;
  let closed = false;
  let token = options.token;

  const open = () => {
    if (closed) return;
    if (token) client.realtime.setAuth(token);
    channelSeq += 1;
    const own = client.channel(`store:${options.label}:${channelSeq}`);
    for (const { table, filter, onChange } of options.bindings) {
      own.on("postgres_changes", { event: "*", schema: "public", table, filter }, (event) => {
        if (!closed && channel === own) onChange(event);
      });
    }
    channel = own;
    own.subscribe((status, error) => {
      if (closed || channel !== own) return;
      if (status === "SUBSCRIBED") {
        failures = 0;
        options.onJoin?.();
        return;
      }
      if (status === "CLOSED" && !error) return;
      // Failed or timed out (the connection dropped): open a new subscription after a pause.
      log(`${options.label} feed ${status.toLowerCase()}:`, error ?? status);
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
  return {
    close: () => {
      closed = true;
      if (timer !== null) clearTimeout(timer);
      if (channel) void client.removeChannel(channel);
      channel = null;
    },
    setToken: (next) => {
      if (closed || next === token) return;
      token = next;
      if (next) client.realtime.setAuth(next);
    },
  };
}

/**
 * A feature hook's subscription: open while `enabled` with a token, closed on
 * unmount, opened again when the table or filter changes; a refreshed token
 * goes to the open channel.
 */
export function useChangeFeed(client: FeedClient, options: ChangeFeedOptions & { enabled: boolean }): void {
  const latest = useRef(options);
  latest.current = options;
  const feed = useRef<OpenFeed | null>(null);
  const { enabled, table, filter, token } = options;
  const hasToken = !!token;
  useEffect(() => {
    if (!enabled || !hasToken) return;
    const opened = openChangeFeed(client, {
      ...latest.current,
      onChange: (event) => latest.current.onChange(event),
      onJoin: () => latest.current.onJoin?.(),
    });
    feed.current = opened;
    return () => {
      opened.close();
      if (feed.current === opened) feed.current = null;
    };
  }, [client, enabled, table, filter, hasToken]);
  useEffect(() => {
    feed.current?.setToken(token);
  }, [token]);
}

/** A feed event as the read side takes it: changed rows, and removed ids. */
export function feedEventToRemote(event: FeedEvent): { rows: Row[]; removed: string[] } {
  if (event.eventType === "DELETE") {
    const id = event.old?.id;
    return { rows: [], removed: typeof id === "string" ? [id] : [] };
  }
  return { rows: event.new && typeof event.new.id === "string" ? [event.new] : [], removed: [] };
}
