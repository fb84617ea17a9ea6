import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  deferred,
  emitAuth,
  factor,
  fakeBackend,
  fakeSession,
  resetFakeBackend,
} from "../backend/testing/fakeSessionBackend";

vi.mock("../backend/backendClient", async () => ({
  backendClient: (await import("../backend/testing/fakeSessionBackend")).fakeBackend,
}));

import { AuthProvider, sessionEndedNotice, useAuth } from "./AuthProvider";
import * as authContext from "./AuthContext";
import { unknownInviteId } from "./sessionAddress";

const { auth } = fakeBackend;
const uuid = "3f2b6c1e-8a4d-4c7e-9b1a-2d5e6f7a8b9c";

function Probe() {
  const auth = useAuth();
  const user = auth?.user;
  const [mountedFor] = useState(() => user?.id ?? "nobody");
  return (
    <div>
      <p data-testid="app">{user ? `${user.id} ${user.email}` : "nobody"}</p>
      <p data-testid="mounted-for">{mountedFor}</p>
      <button onClick={() => void auth?.signOut()}>app sign out</button>
    </div>
  );
}

async function mount(address = "/") {
  window.history.replaceState(null, "", address);
  await act(async () => {
    render(
      <AuthProvider>
        <Probe />
      </AuthProvider>,
    );
  });
}

function level(currentLevel: string, nextLevel: string) {
  return { data: { currentLevel, nextLevel, currentAuthenticationMethods: [] }, error: null };
}

beforeEach(() => {
  resetFakeBackend();
  window.localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  window.history.replaceState(null, "", "/");
});

describe("AuthProvider screens", () => {
  it("shows the loading mark until the stored session is known, then the sign-in screen", async () => {
    const stored = deferred<{ data: { session: null }; error: null }>();
    auth.getSession.mockReturnValueOnce(stored.promise);
    await mount();
    expect(screen.getByTestId("auth-loading")).toBeTruthy();
    await act(async () => stored.resolve({ data: { session: null }, error: null }));
    expect(screen.getByRole("button", { name: "Send sign-in link" })).toBeTruthy();
  });

  it("a failed stored-session read shows the sign-in screen", async () => {
    auth.getSession.mockRejectedValueOnce(new Error("storage broken"));
    await mount();
    expect(screen.getByRole("button", { name: "Send sign-in link" })).toBeTruthy();
  });

  it.each([
    ["no factor", "aal1", "aal1", "app"],
    ["a factor, e-mail link only", "aal1", "aal2", "code"],
    ["a factor, already passed", "aal2", "aal2", "app"],
  ])("a session with %s shows the %s", async (_label, current, next, shows) => {
    auth.getSession.mockResolvedValueOnce({ data: { session: fakeSession() }, error: null });
    auth.mfa.getAuthenticatorAssuranceLevel.mockResolvedValueOnce(level(current, next));
    await mount();
    if (shows === "app") expect(screen.getByTestId("app").textContent).toBe("user-1 ada@example.com");
    else expect(screen.getByText("Two-factor code")).toBeTruthy();
  });

  it.each([
    [
      "an error answer",
      () =>
        auth.mfa.getAuthenticatorAssuranceLevel.mockResolvedValueOnce({ data: null, error: { message: "bad jwt" } }),
      { message: "bad jwt" },
    ],
    ["a thrown error", () => auth.mfa.getAuthenticatorAssuranceLevel.mockRejectedValueOnce("boom"), "boom"],
  ])("a failed assurance check (%s) is logged and shows the code screen", async (_label, arrange, logged) => {
    auth.getSession.mockResolvedValueOnce({ data: { session: fakeSession() }, error: null });
    arrange();
    await mount();
    expect(screen.getByText("Two-factor code")).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith("MFA level check failed:", logged);
  });

  it("drops an assurance answer that arrives after the session changed", async () => {
    const late = deferred<ReturnType<typeof level>>();
    auth.getSession.mockResolvedValueOnce({ data: { session: fakeSession("user-a", "a@example.com") }, error: null });
    auth.mfa.getAuthenticatorAssuranceLevel
      .mockReturnValueOnce(late.promise)
      .mockResolvedValueOnce(level("aal1", "aal1"));
    await mount();
    expect(screen.getByTestId("auth-loading")).toBeTruthy();

    await act(async () => emitAuth("SIGNED_IN", fakeSession("user-b", "b@example.com")));
    expect(screen.getByTestId("app").textContent).toBe("user-b b@example.com");

    await act(async () => late.resolve(level("aal1", "aal2")));
    expect(screen.getByTestId("app").textContent).toBe("user-b b@example.com");
    expect(screen.queryByText("Two-factor code")).toBeNull();
  });

  it("after the code, shows the app at once and keeps it when the aal2 session arrives", async () => {
    auth.getSession.mockResolvedValueOnce({ data: { session: fakeSession() }, error: null });
    auth.mfa.getAuthenticatorAssuranceLevel.mockResolvedValueOnce(level("aal1", "aal2"));
    auth.mfa.listFactors.mockResolvedValue({ data: { all: [factor("f1", "verified")] }, error: null });
    auth.mfa.challenge.mockResolvedValue({ data: { id: "c1" }, error: null });
    auth.mfa.verify.mockResolvedValue({ data: {}, error: null });
    await mount();
    fireEvent.change(screen.getByLabelText("Authenticator code"), { target: { value: "123456" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Verify" }));
    });
    expect(screen.getByTestId("app")).toBeTruthy();

    auth.mfa.getAuthenticatorAssuranceLevel.mockResolvedValueOnce(level("aal2", "aal2"));
    await act(async () => emitAuth("MFA_CHALLENGE_VERIFIED", fakeSession()));
    expect(screen.getByTestId("app").textContent).toBe("user-1 ada@example.com");
  });

  it("signOut signs out with the default scope, and the sign-out event shows the sign-in screen", async () => {
    auth.getSession.mockResolvedValueOnce({ data: { session: fakeSession() }, error: null });
    await mount();
    await act(async () => {
      fireEvent.click(screen.getByText("app sign out"));
    });
    expect(auth.signOut).toHaveBeenCalledWith();
    await act(async () => emitAuth("SIGNED_OUT", null));
    expect(screen.queryByTestId("app")).toBeNull();
    expect(screen.getByRole("button", { name: "Send sign-in link" })).toBeTruthy();
    // The user's own sign-out needs no explanation.
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a sign-out this page did not ask for (the session ended elsewhere) says why on the sign-in screen", async () => {
    auth.getSession.mockResolvedValueOnce({ data: { session: fakeSession() }, error: null });
    await mount();
    await act(async () => emitAuth("SIGNED_OUT", null));
    expect(screen.getByRole("alert").textContent).toBe(sessionEndedNotice);

    // Signed in again, then out by the user: no notice.
    await act(async () => emitAuth("SIGNED_IN", fakeSession()));
    await act(async () => {
      fireEvent.click(screen.getByText("app sign out"));
    });
    await act(async () => emitAuth("SIGNED_OUT", null));
    expect(screen.getByRole("button", { name: "Send sign-in link" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("keeps the same user object across token refreshes, so screens keyed on it do not reload", async () => {
    const users: unknown[] = [];
    function Recorder() {
      users.push(useAuth()?.user);
      return null;
    }
    auth.getSession.mockResolvedValueOnce({ data: { session: fakeSession() }, error: null });
    await act(async () => {
      render(
        <AuthProvider>
          <Recorder />
        </AuthProvider>,
      );
    });
    await act(async () => emitAuth("TOKEN_REFRESHED", fakeSession()));
    expect(new Set(users).size).toBe(1);
    await act(async () => emitAuth("SIGNED_IN", fakeSession("user-2", "grace@example.com")));
    expect(users[users.length - 1]).toEqual({ id: "user-2", email: "grace@example.com" });
  });

  it("mounts the children afresh when another user signs in, and keeps them across token refreshes", async () => {
    auth.getSession.mockResolvedValueOnce({ data: { session: fakeSession() }, error: null });
    await act(async () => {
      render(
        <AuthProvider>
          <Probe />
        </AuthProvider>,
      );
    });
    const first = screen.getByTestId("mounted-for").textContent;
    await act(async () => emitAuth("TOKEN_REFRESHED", fakeSession()));
    expect(screen.getByTestId("mounted-for").textContent).toBe(first);
    await act(async () => emitAuth("SIGNED_IN", fakeSession("user-2", "grace@example.com")));
    expect(screen.getByTestId("mounted-for").textContent).toBe("user-2");
  });

  it("useAuth outside the provider is null; both import paths give the same hooks", () => {
    let outside: unknown = "unset";
    function Outside() {
      outside = useAuth();
      return null;
    }
    render(<Outside />);
    expect(outside).toBeNull();
    expect(authContext.useAuth).toBe(useAuth);
  });
});

describe("AuthProvider address capture", () => {
  it("parks a UUID invite id and removes the parameter, keeping the rest of the address", async () => {
    await mount(`/?x=1&join=${uuid}&y=2#section`);
    expect(window.localStorage.getItem("pendingGroupInvite")).toBe(uuid);
    expect(window.location.search).toBe("?x=1&y=2");
    expect(window.location.hash).toBe("#section");
    expect(screen.getByRole("button", { name: "Send sign-in link" })).toBeTruthy();
  });

  it("stores list and friend invites together", async () => {
    const other = "0b8e1f2a-3c4d-4e5f-8a9b-0c1d2e3f4a5b";
    await mount(`/?listjoin=${uuid}&friendjoin=${other}`);
    expect(window.localStorage.getItem("pendingListInvite")).toBe(uuid);
    expect(window.localStorage.getItem("pendingFriendInvite")).toBe(other);
    expect(window.location.search).toBe("");
  });

  it.each([
    ["a non-UUID", "join=abc%27%3B--"],
    ["an empty value", "join="],
  ])(
    "parks %s as the id of no invite (it never reaches the backend as sent) and cleans the address",
    async (_label, query) => {
      window.localStorage.setItem("pendingGroupInvite", uuid);
      await mount(`/?${query}`);
      expect(window.localStorage.getItem("pendingGroupInvite")).toBe(unknownInviteId);
      expect(window.location.search).toBe("");
    },
  );

  it.each([
    ["fragment", "/#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired"],
    ["query", "/?error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired"],
  ])(
    "an expired link reported in the %s is explained on the sign-in screen and cleaned away",
    async (_label, address) => {
      await mount(address);
      expect(screen.getByRole("alert").textContent).toBe(
        "That sign-in link has expired or was already used. Send yourself a new one below.",
      );
      expect(window.location.href).toBe(`${window.location.origin}/`);
    },
  );
});
