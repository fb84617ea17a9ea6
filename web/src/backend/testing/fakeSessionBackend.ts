// Stand-in for the backend client in unit tests: the session code only reaches the backend through
// `backendClient`, so tests replace that module with this object.
import { vi } from "vitest";
import type { Session } from "@supabase/supabase-js";

type Listener = (event: string, session: Session | null) => void;

let listeners: Listener[] = [];

export const fakeBackend = {
  auth: {
    getSession: vi.fn(),
    onAuthStateChange: vi.fn(),
    signOut: vi.fn(),
    signInWithOtp: vi.fn(),
    verifyOtp: vi.fn(),
    mfa: {
      listFactors: vi.fn(),
      challenge: vi.fn(),
      verify: vi.fn(),
      enroll: vi.fn(),
      unenroll: vi.fn(),
      getAuthenticatorAssuranceLevel: vi.fn(),
    },
  },
};

export function resetFakeBackend(): void {
  listeners = [];
  const { auth } = fakeBackend;
  for (const fn of [auth.getSession, auth.onAuthStateChange, auth.signOut, auth.signInWithOtp, auth.verifyOtp])
    fn.mockReset();
  for (const fn of Object.values(auth.mfa)) fn.mockReset();
  auth.getSession.mockResolvedValue({ data: { session: null }, error: null });
  auth.onAuthStateChange.mockImplementation((listener: Listener) => {
    listeners.push(listener);
    return { data: { subscription: { unsubscribe: () => (listeners = listeners.filter((l) => l !== listener)) } } };
  });
  auth.signOut.mockResolvedValue({ error: null });
  auth.signInWithOtp.mockResolvedValue({ data: { user: null, session: null }, error: null });
  auth.verifyOtp.mockResolvedValue({ data: { user: null, session: null }, error: null });
  auth.mfa.listFactors.mockResolvedValue({ data: { all: [], totp: [], phone: [] }, error: null });
  auth.mfa.unenroll.mockResolvedValue({ data: { id: "" }, error: null });
  auth.mfa.getAuthenticatorAssuranceLevel.mockResolvedValue({
    data: { currentLevel: "aal1", nextLevel: "aal1", currentAuthenticationMethods: [] },
    error: null,
  });
}

/** Reports a session change to every subscriber, as the client does. */
export function emitAuth(event: string, session: Session | null): void {
  for (const listener of [...listeners]) listener(event, session);
}

export function fakeSession(id = "user-1", email = "ada@example.com"): Session {
  return {
    access_token: `token-${id}-${Math.random()}`,
    refresh_token: "refresh",
    expires_in: 3600,
    expires_at: Math.round(Date.now() / 1000) + 3600,
    token_type: "bearer",
    user: { id, email, aud: "authenticated", app_metadata: {}, user_metadata: {}, created_at: "" },
  } as Session;
}

export function factor(id: string, status: "verified" | "unverified", factor_type = "totp") {
  return { id, status, factor_type, friendly_name: "", created_at: "", updated_at: "" };
}

/** A promise that the test settles by hand, to hold an answer back. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
