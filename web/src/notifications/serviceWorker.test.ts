// The service worker script as the browser runs it, against a stand-in of its global scope.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it, vi } from "vitest";

const source = readFileSync(resolve(__dirname, "../../public/sw.js"), "utf8");

interface Shown {
  title: string;
  options: { body: string; icon: string; badge: string; data: { url: string } };
}

function worker(windows: { url: string; focus?: () => Promise<unknown> }[] = []) {
  const handlers: Record<string, (event: unknown) => void> = {};
  const shown: Shown[] = [];
  const opened: string[] = [];
  const scope = {
    location: { origin: "https://vantry.example" },
    addEventListener: (type: string, handler: (event: unknown) => void) => (handlers[type] = handler),
    registration: {
      showNotification: async (title: string, options: Shown["options"]) => void shown.push({ title, options }),
    },
    clients: {
      matchAll: vi.fn(async () => windows),
      openWindow: async (url: string) => void opened.push(url),
    },
  };
  new Function("self", source)(scope);
  const run = async (type: string, event: Record<string, unknown>) => {
    let waited: Promise<unknown> = Promise.resolve();
    handlers[type]({ ...event, waitUntil: (p: Promise<unknown>) => (waited = p) });
    await waited;
  };
  const push = (data: string | null) =>
    run("push", {
      data: data === null ? null : { text: () => data, json: () => JSON.parse(data) },
    });
  const click = (url: unknown) => run("notificationclick", { notification: { data: { url }, close: vi.fn() } });
  return { push, click, shown, opened, scope };
}

describe("/sw.js", () => {
  it.each([
    ["hello", "vantry", "hello", "/"],
    ['{"body":"only a body"}', "vantry.", "only a body", "/"],
    ['{"title":"T","body":"B","url":"/friends"}', "T", "B", "/friends"],
    ['"a JSON text"', "vantry", '"a JSON text"', "/"],
    ["null", "vantry", "null", "/"],
  ])("a push of %s shows %s / %s", async (data, title, body, url) => {
    const w = worker();
    await w.push(data);
    expect(w.shown).toEqual([{ title, options: { body, icon: "/icon.svg", badge: "/icon.svg", data: { url } } }]);
  });

  it("a push without data shows the plain title", async () => {
    const w = worker();
    await w.push(null);
    expect(w.shown[0].title).toBe("vantry.");
  });

  it("a click focuses an open window, also an uncontrolled one, without moving it", async () => {
    const focus = vi.fn(async () => undefined);
    const w = worker([{ url: "https://vantry.example/", focus }]);
    await w.click("/friends");
    expect(focus).toHaveBeenCalled();
    expect(w.opened).toEqual([]);
    expect(w.scope.clients.matchAll).toHaveBeenCalledWith({ type: "window", includeUncontrolled: true });
  });

  it("with no window open, a click opens its own origin's address only", async () => {
    for (const [url, target] of [
      ["/friends", "https://vantry.example/friends"],
      ["https://evil.example/x", "/"],
      [undefined, "https://vantry.example/"],
    ]) {
      const w = worker();
      await w.click(url);
      expect(w.opened).toEqual([target]);
    }
  });
});
