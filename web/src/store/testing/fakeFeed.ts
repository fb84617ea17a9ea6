// A stand-in for the backend client's change feed: the test sees each channel's bindings and the
// tokens the feed was given, and drives its joins and row events.
import type { FeedChannel, FeedClient, FeedEvent, FeedStatus } from "../changeFeed";
import type { Row } from "../client";

export interface FakeChannel {
  name: string;
  bindings: { table: string; filter?: string; emit: (event: FeedEvent) => void }[];
  status: (status: FeedStatus) => void;
  removed: boolean;
}

export function fakeFeed() {
  const channels: FakeChannel[] = [];
  const tokens: (string | null)[] = [];
  const byChannel = new Map<FeedChannel, FakeChannel>();
  const client: FeedClient = {
    realtime: { setAuth: (token) => void tokens.push(token) },
    channel(name) {
      const entry: FakeChannel = { name, bindings: [], status: () => undefined, removed: false };
      channels.push(entry);
      const channel: FeedChannel = {
        on: (_type, filter, callback) => {
          entry.bindings.push({ table: filter.table, filter: filter.filter, emit: callback });
          return channel;
        },
        subscribe: (callback) => {
          entry.status = (s) => callback?.(s);
          return channel;
        },
      };
      byChannel.set(channel, entry);
      return channel;
    },
    removeChannel: (channel) => {
      const entry = byChannel.get(channel);
      if (entry) entry.removed = true;
      return Promise.resolve();
    },
  };
  /** The open channel's event of `table`, as the backend sends it. */
  const emit = (table: string, eventType: FeedEvent["eventType"], row: Row) => {
    const open = channels.filter((c) => !c.removed).at(-1);
    const binding = open?.bindings.find((b) => b.table === table);
    if (!binding) throw new Error(`no open binding for ${table}`);
    binding.emit(
      eventType === "DELETE" ? { eventType, new: {}, old: { id: row.id } } : { eventType, new: row, old: {} },
    );
  };
  return { client, channels, tokens, emit };
}
