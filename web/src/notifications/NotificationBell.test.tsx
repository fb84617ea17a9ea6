import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { AuthContext } from "../session/AuthContext";
import type { FeedEvent } from "../store/changeFeed";
import type { Row } from "../store/client";
import type { NotificationClient } from "./calls";
import { NotificationBell } from "./NotificationBell";

const stamp = new Date().toISOString();
const note = (id: string, read = false): Row => ({
  id,
  user_id: "u1",
  title: `Title ${id}`,
  body: id === "n1" ? "with body" : "",
  read,
  created_at: stamp,
});

// The backend as the bell sees it: one table, the updates it was sent, and a feed to push events on.
function fakeClient(rows: Row[]) {
  const updates: { values: Row; filters: [string, unknown][] }[] = [];
  const feed: ((e: FeedEvent) => void)[] = [];
  const asked: string[] = [];
  const client = {
    from: () => ({
      select: () => ({
        eq: (c: string, v: unknown) => ({
          order: () => ({
            limit: (n: number) => {
              asked.push(`${c}=${String(v)} limit ${n}`);
              return Promise.resolve({ data: rows, error: null });
            },
          }),
        }),
      }),
      update: (values: Row) => ({
        eq: (c: string, v: unknown) => {
          const u = { values, filters: [[c, v]] as [string, unknown][] };
          updates.push(u);
          return Object.assign(Promise.resolve({ data: null, error: null }), {
            in: (c2: string, v2: readonly unknown[]) => {
              u.filters.push([c2, v2]);
              return Promise.resolve({ data: null, error: null });
            },
          });
        },
      }),
    }),
    channel: () => {
      const ch = {
        on: (_t: string, _f: unknown, cb: (e: FeedEvent) => void) => {
          feed.push(cb);
          return ch;
        },
        subscribe: (cb?: (s: "SUBSCRIBED") => void) => {
          cb?.("SUBSCRIBED");
          return ch;
        },
      };
      return ch;
    },
    removeChannel: () => undefined,
    realtime: { setAuth: () => undefined },
    auth: {
      getSession: () => Promise.resolve({ data: { session: { access_token: "token" } } }),
      onAuthStateChange: () => ({ data: { subscription: { unsubscribe: () => undefined } } }),
    },
  } as unknown as NotificationClient;
  return { client, updates, feed, asked };
}

function renderBell(client: NotificationClient) {
  return render(
    <AuthContext.Provider value={{ user: { id: "u1", email: "a@example.test" }, signOut: async () => {} }}>
      <p>outside</p>
      <NotificationBell client={client} />
    </AuthContext.Provider>,
  );
}

const bell = () => screen.getByRole("button", { name: "Notifications" });
const panel = () => screen.queryByRole("dialog", { name: "Notifications" });

describe("NotificationBell", () => {
  it("with nothing: no dot, no Mark all read, and 'Nothing yet.'", async () => {
    const { client, asked } = fakeClient([]);
    const { container } = renderBell(client);
    fireEvent.click(bell());
    expect(await within(panel()!).findByText("Nothing yet.")).toBeTruthy();
    expect(container.querySelector("[data-unread-dot]")).toBeNull();
    expect(screen.queryByText("Mark all read")).toBeNull();
    // Read when the user is known, and again once the feed has joined (what came in between).
    expect(asked).toEqual(["user_id=u1 limit 30", "user_id=u1 limit 30"]);
  });

  it("marking the only unread row read removes the dot at once", async () => {
    const { client, updates } = fakeClient([note("n1"), note("n2", true)]);
    const { container } = renderBell(client);
    fireEvent.click(bell());
    fireEvent.click(await screen.findByText("Title n1"));
    expect(container.querySelector("[data-unread-dot]")).toBeNull();
    expect(screen.queryByText("Mark all read")).toBeNull();
    expect(updates).toEqual([{ values: { read: true }, filters: [["id", "n1"]] }]);
  });

  it("shows a row from the feed live, and Mark all read marks only the listed rows", async () => {
    const { client, updates, feed } = fakeClient([note("n1"), note("n2")]);
    const { container } = renderBell(client);
    fireEvent.click(bell());
    await screen.findByText("Title n1");
    await vi.waitFor(() => expect(feed.length).toBe(1));
    act(() => feed[0]({ eventType: "INSERT", new: note("n3"), old: {} }));
    expect(container.querySelectorAll("[data-notification-row]")[0].textContent).toContain("Title n3");
    fireEvent.click(screen.getByText("Mark all read"));
    expect(updates).toEqual([
      {
        values: { read: true },
        filters: [
          ["user_id", "u1"],
          ["id", ["n3", "n1", "n2"]],
        ],
      },
    ]);
    expect(container.querySelectorAll('[data-notification-row="unread"]')).toHaveLength(0);
    expect(container.querySelector("[data-unread-dot]")).toBeNull();
  });

  it("a press inside the panel keeps it open; one outside closes it", async () => {
    const { client } = fakeClient([note("n1")]);
    renderBell(client);
    fireEvent.click(bell());
    await screen.findByText("Title n1");
    fireEvent.mouseDown(screen.getByText("Title n1"));
    expect(panel()).not.toBeNull();
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(panel()).toBeNull();
  });
});
