import { describe, expect, it, vi } from "vitest";
import { callGenerate } from "./calls";
import type { Suggestion } from "./suggestions";

/** A fetch that answers once with the given status and body text, recording the request. */
function answering(status: number, body: string) {
  const calls: { url: string; init: RequestInit }[] = [];
  const fetch = vi.fn(async (url: string | URL | Request, init?: RequestInit) => {
    calls.push({ url: String(url), init: init ?? {} });
    return new Response(body, { status, headers: { "Content-Type": "application/json" } });
  }) as unknown as typeof globalThis.fetch;
  return { fetch, calls };
}

const signedIn = { accessToken: async () => "token-1" };

describe("callGenerate", () => {
  const cases: { what: string; status: number; body: string; result?: Suggestion[]; error?: string }[] = [
    {
      what: "a list",
      status: 200,
      body: JSON.stringify({ suggestions: [{ name: "Walk", category: "Health", urgency: "Low", frequency: "Daily" }] }),
      result: [{ name: "Walk", category: "Health", urgency: "Low", frequency: "Daily" }],
    },
    {
      what: "an error status with an error text",
      status: 400,
      body: JSON.stringify({ error: "Describe your plans first" }),
      error: "Describe your plans first",
    },
    { what: "an error status without error", status: 500, body: JSON.stringify({}), error: "Generation failed" },
    {
      what: "an error that is not text",
      status: 429,
      body: JSON.stringify({ error: { code: 1 } }),
      error: "Generation failed",
    },
    { what: "an empty error text", status: 400, body: JSON.stringify({ error: "  " }), error: "Generation failed" },
    {
      what: "a body that is not JSON (the page shell)",
      status: 200,
      body: "<!doctype html><html></html>",
      error: "Generation failed",
    },
    { what: "a non-JSON error body", status: 502, body: "Bad gateway", error: "Generation failed" },
    { what: "2xx without suggestions", status: 200, body: JSON.stringify({ ok: true }), error: "Generation failed" },
    {
      what: "2xx with suggestions null",
      status: 200,
      body: JSON.stringify({ suggestions: null }),
      error: "Generation failed",
    },
    {
      what: "2xx with suggestions an object",
      status: 200,
      body: JSON.stringify({ suggestions: { name: "Walk" } }),
      error: "Generation failed",
    },
    { what: "2xx with a list body", status: 200, body: JSON.stringify([{ name: "Walk" }]), error: "Generation failed" },
    {
      what: "elements without a usable name are dropped, names trimmed, non-text fields left out",
      status: 200,
      body: JSON.stringify({
        suggestions: [
          null,
          3,
          "Walk",
          [],
          {},
          { name: "" },
          { name: "   " },
          { name: 7 },
          { category: "Home" },
          { name: "  Stretch ", urgency: 2, category: null, frequency: "Monthly" },
        ],
      }),
      result: [{ name: "Stretch", frequency: "Monthly" }],
    },
    { what: "an empty list", status: 200, body: JSON.stringify({ suggestions: [] }), result: [] },
  ];
  it.each(cases)("$what", async ({ status, body, result, error }) => {
    const { fetch } = answering(status, body);
    const call = callGenerate("tasks", "busy week", undefined, { ...signedIn, fetch });
    if (error !== undefined) await expect(call).rejects.toThrow(new Error(error));
    else await expect(call).resolves.toEqual(result);
  });

  it("sends the kind, prompt and event name with the session's token; no event name key when absent", async () => {
    const { fetch, calls } = answering(200, JSON.stringify({ suggestions: [] }));
    await callGenerate("checklist", " party ", "Sam's Birthday", { ...signedIn, fetch });
    await callGenerate("tasks", "work", undefined, { ...signedIn, fetch });
    expect(calls[0].url).toBe("/api/generate");
    expect(calls[0].init.method).toBe("POST");
    expect(calls[0].init.headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer token-1" });
    expect(JSON.parse(String(calls[0].init.body))).toEqual({
      kind: "checklist",
      prompt: " party ",
      eventName: "Sam's Birthday",
    });
    expect(JSON.parse(String(calls[1].init.body))).toEqual({ kind: "tasks", prompt: "work" });
  });

  it("sends nothing without a session", async () => {
    const { fetch } = answering(200, "{}");
    await expect(callGenerate("tasks", "x", undefined, { accessToken: async () => null, fetch })).rejects.toThrow(
      "Not signed in",
    );
    expect(fetch).not.toHaveBeenCalled();
  });

  it("a network failure keeps the runtime's message; a time-out fails with an empty one", async () => {
    const broken = (async () => {
      throw new TypeError("Failed to fetch");
    }) as unknown as typeof globalThis.fetch;
    await expect(callGenerate("tasks", "x", undefined, { ...signedIn, fetch: broken })).rejects.toThrow(
      "Failed to fetch",
    );

    const hanging = ((_url: string, init: RequestInit) =>
      new Promise((_resolve, reject) =>
        init.signal!.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
      )) as unknown as typeof globalThis.fetch;
    const late = callGenerate("tasks", "x", undefined, { ...signedIn, fetch: hanging, timeoutMs: 20 });
    await expect(late).rejects.toThrow(new Error(""));
  });
});
