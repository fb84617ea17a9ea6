import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeBackend, fakeSession, resetFakeBackend } from "../backend/testing/fakeSessionBackend";

// The screen reaches the backend through `backendClient` (the insert and the session) and the
// application server through fetch.
const backend = vi.hoisted(() => ({ from: vi.fn() }));
vi.mock("../backend/backendClient", async () => {
  const { fakeBackend: fake } = await import("../backend/testing/fakeSessionBackend");
  return { backendClient: { auth: fake.auth, from: backend.from } };
});

import { AccountProvider } from "../session/AccountContext";
import { AuthContext } from "../session/AuthContext";
import { ThemeContext } from "../ui/ThemeContext";
import { themePresets } from "../ui/theme";
import { faqEntries } from "./faq";
import { HelpScreen } from "./HelpScreen";

type Answer = { data: unknown; error: unknown };
let inserts: { table: string; row: unknown }[];
let insertAnswer: () => Promise<Answer>;
let fetchMock: ReturnType<typeof vi.fn>;

function mount() {
  return render(
    <AuthContext.Provider value={{ user: { id: "user-1", email: "ada@example.com" }, signOut: async () => {} }}>
      <ThemeContext.Provider value={themePresets[0]}>
        <AccountProvider value={{ userEmail: "ada@example.com", signOut: async () => {}, exportMyData: () => "" }}>
          <HelpScreen />
        </AccountProvider>
      </ThemeContext.Provider>
    </AuthContext.Provider>,
  );
}

const subject = () => screen.getByPlaceholderText("What's up?") as HTMLInputElement;
const message = () => screen.getByPlaceholderText("Tell us more…") as HTMLTextAreaElement;
const sendButton = () =>
  within(screen.getByRole("region", { name: "Still Stuck?" })).getByRole("button") as HTMLButtonElement;

async function type(subjectText: string, messageText: string) {
  await act(async () => {
    fireEvent.change(subject(), { target: { value: subjectText } });
    fireEvent.change(message(), { target: { value: messageText } });
  });
}

async function submit() {
  await act(async () => {
    fireEvent.submit(subject().closest("form") as HTMLFormElement);
  });
}

beforeEach(() => {
  resetFakeBackend();
  inserts = [];
  insertAnswer = () => Promise.resolve({ data: null, error: null });
  backend.from.mockReset();
  backend.from.mockImplementation((table: string) => ({
    insert: (row: unknown) => {
      inserts.push({ table, row });
      return insertAnswer();
    },
  }));
  fetchMock = vi.fn(() =>
    Promise.resolve(new Response('{"ok":true}', { headers: { "Content-Type": "application/json" } })),
  );
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("questions", () => {
  it("all closed at first; one open at a time; clicking the open one closes it", async () => {
    mount();
    const question = (i: number) => screen.getByRole("button", { name: faqEntries[i].q });
    expect(screen.getAllByRole("button", { expanded: false }).map((b) => b.textContent)).toEqual(
      faqEntries.map((e) => e.q),
    );
    expect(screen.queryByText(faqEntries[0].a)).toBeNull();

    fireEvent.click(question(0));
    expect(screen.getByText(faqEntries[0].a)).toBeTruthy();
    fireEvent.click(question(7));
    expect(screen.queryByText(faqEntries[0].a)).toBeNull();
    expect(screen.getByText(faqEntries[7].a)).toBeTruthy();
    expect(question(7).getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(question(7));
    expect(screen.queryByText(faqEntries[7].a)).toBeNull();
    expect(screen.queryAllByRole("button", { expanded: true })).toHaveLength(0);
  });
});

describe("support ticket", () => {
  it.each([
    ["a subject of spaces", "   ", "It broke"],
    ["a message of spaces", "Broken", " \n "],
  ])("%s sends nothing and shows nothing", async (_name, subjectText, messageText) => {
    mount();
    await type(subjectText, messageText);
    await submit();
    expect(inserts).toEqual([]);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(sendButton().textContent).toBe(" Send");
    expect(sendButton().disabled).toBe(false);
    expect(screen.queryByText(/Couldn't send/)).toBeNull();
  });

  it("stores the trimmed ticket, announces the trimmed subject with the session's token, then thanks", async () => {
    const session = fakeSession("user-1");
    fakeBackend.auth.getSession.mockResolvedValue({ data: { session }, error: null });
    mount();
    await type("  Streak reset  ", "\n  My streak went to zero.  ");
    await submit();
    expect(inserts).toEqual([
      {
        table: "support_tickets",
        row: {
          user_id: "user-1",
          email: "ada@example.com",
          subject: "Streak reset",
          message: "My streak went to zero.",
        },
      },
    ]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe("/api/notify-support-ticket");
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({
      "Content-Type": "application/json",
      Authorization: `Bearer ${session.access_token}`,
    });
    expect(JSON.parse(String(init.body))).toEqual({ subject: "Streak reset" });
    expect(screen.getByText("Sent — we'll get back to you at ada@example.com.")).toBeTruthy();
    expect(screen.queryByPlaceholderText("What's up?")).toBeNull();
  });

  it.each([
    ["no session", () => {}],
    ["a failing announcement", () => fetchMock.mockRejectedValue(new TypeError("Failed to fetch"))],
    ["an announcement that never answers", () => fetchMock.mockReturnValue(new Promise(() => {}))],
  ])("with %s the stored ticket still shows the thank-you line", async (name, arrange) => {
    if (name !== "no session")
      fakeBackend.auth.getSession.mockResolvedValue({ data: { session: fakeSession() }, error: null });
    arrange();
    mount();
    await type("Hi", "There");
    await submit();
    expect(inserts).toHaveLength(1);
    expect(fetchMock).toHaveBeenCalledTimes(name === "no session" ? 0 : 1);
    expect(screen.getByText("Sent — we'll get back to you at ada@example.com.")).toBeTruthy();
  });

  it.each([
    ["an error answer", () => Promise.resolve({ data: null, error: { message: "permission denied" } })],
    ["a rejected insert", () => Promise.reject(new TypeError("Failed to fetch"))],
  ])("%s keeps the text, shows the error and logs it; the next try clears it first", async (_name, answer) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    insertAnswer = answer;
    mount();
    await type("Hi", "There");
    await submit();
    expect(screen.getByText("Couldn't send that — try again in a moment.")).toBeTruthy();
    expect(logged.mock.calls[0][0]).toBe("submit ticket failed:");
    expect([subject().value, message().value]).toEqual(["Hi", "There"]);
    expect(sendButton().disabled).toBe(false);
    expect(fetchMock).not.toHaveBeenCalled();

    const pending = deferred<Answer>();
    insertAnswer = () => pending.promise;
    await submit();
    expect(screen.queryByText("Couldn't send that — try again in a moment.")).toBeNull();
    expect(sendButton().textContent).toBe(" Sending…");
    expect(sendButton().disabled).toBe(true);
    await act(async () => pending.resolve({ data: null, error: null }));
    expect(screen.getByText("Sent — we'll get back to you at ada@example.com.")).toBeTruthy();
  });

  it("a second submit while the first is being stored stores nothing more", async () => {
    const pending = deferred<Answer>();
    insertAnswer = () => pending.promise;
    mount();
    await type("Hi", "There");
    await submit();
    await submit();
    await act(async () => pending.resolve({ data: null, error: null }));
    expect(inserts).toHaveLength(1);
  });

  it("a new visit shows the form again, empty", async () => {
    const first = mount();
    await type("Hi", "There");
    await submit();
    expect(screen.getByText(/^Sent — /)).toBeTruthy();
    first.unmount();
    mount();
    expect([subject().value, message().value]).toEqual(["", ""]);
  });

  it("links to the About page of the same origin", () => {
    mount();
    expect(screen.getByRole("link", { name: "Read about us" }).getAttribute("href")).toBe("/about.html");
  });
});
