import { Fragment, useEffect, useMemo, useState, type ReactNode } from "react";
import { AuthContext, type AuthContextValue } from "./AuthContext";
import { signOutEverywhere } from "./signOut";
import type { Session } from "@supabase/supabase-js";
import { backendClient } from "../backend/backendClient";
import { LoadingMark } from "./AuthFrame";
import { SignInScreen } from "./SignInScreen";
import { TwoFactorScreen } from "./TwoFactorScreen";
import { takeFromAddress } from "./sessionAddress";
import { forgetCodeSent } from "./pendingCode";
import { takeOwnSignOut } from "../backend/sessionEnded";

/** Shown on the sign-in screen after a sign-out this page did not ask for. */
export const sessionEndedNotice =
  "You were signed out because your session ended, for example by signing out on another device. Sign in again to carry on — changes not yet saved are sent then.";

export { useAuth } from "./AuthContext";
export type { AuthContextValue, AuthUser } from "./AuthContext";

/** Session not yet known: undefined; none: null. The same for the second-factor flag. */
type Known<T> = T | undefined;

export function AuthProvider({ children }: { children?: ReactNode }) {
  const [session, setSession] = useState<Known<Session | null>>(undefined);
  const [needsSecondFactor, setNeedsSecondFactor] = useState<Known<boolean>>(undefined);
  const [linkNotice, setLinkNotice] = useState("");

  // Invite ids wait in local storage until App takes them after its first load; a spent sign-in
  // link leaves an error in the address, explained on the sign-in screen.
  useEffect(() => {
    const notice = takeFromAddress();
    if (notice) setLinkNotice(notice);
  }, []);

  useEffect(() => {
    let mounted = true;
    backendClient.auth.getSession().then(
      ({ data }) => {
        if (mounted) setSession(data?.session ?? null);
      },
      () => {
        if (mounted) setSession(null);
      },
    );
    const { data } = backendClient.auth.onAuthStateChange((event, changed) => {
      // A session ended elsewhere (or refused by the backend) is dropped by the client, which reports it
      // like a sign-out; the unsent changes stay in the journal for the next sign-in.
      if (event === "SIGNED_OUT" && !takeOwnSignOut()) setLinkNotice(sessionEndedNotice);
      if (event === "SIGNED_IN") takeOwnSignOut();
      setSession(changed ?? null);
    });
    return () => {
      mounted = false;
      data.subscription.unsubscribe();
    };
  }, []);

  useEffect(() => {
    if (session === undefined) return;
    if (session === null) {
      setNeedsSecondFactor(undefined);
      return;
    }
    setLinkNotice("");
    // Signed in (by link or code): the code screen is not offered again.
    forgetCodeSent();
    // An answer for a session that has since changed must not decide the screen.
    let stale = false;
    const failed = (error: unknown) => {
      console.error("MFA level check failed:", error);
      setNeedsSecondFactor(true);
    };
    backendClient.auth.mfa.getAuthenticatorAssuranceLevel().then(
      ({ data, error }) => {
        if (stale) return;
        if (error || !data) return failed(error);
        setNeedsSecondFactor(data.nextLevel === "aal2" && data.currentLevel !== data.nextLevel);
      },
      (error: unknown) => {
        if (!stale) failed(error);
      },
    );
    return () => {
      stale = true;
    };
  }, [session]);

  const userId = session?.user?.id;
  const userEmail = session?.user?.email ?? "";
  // Token refreshes bring new session objects; the user only changes with its id or address.
  const value = useMemo<AuthContextValue>(
    () => ({ user: userId ? { id: userId, email: userEmail } : null, signOut: signOutEverywhere }),
    [userId, userEmail],
  );

  if (session === undefined) return <LoadingMark />;
  if (session === null) return <SignInScreen notice={linkNotice} />;
  if (needsSecondFactor === undefined) return <LoadingMark />;
  if (needsSecondFactor) return <TwoFactorScreen onVerified={() => setNeedsSecondFactor(false)} />;
  // Keyed by the user: another user signing in (in any tab) mounts the children afresh, so
  // nothing of the first user's state is kept or saved into the second user's rows.
  return (
    <AuthContext.Provider value={value}>
      <Fragment key={userId}>{children}</Fragment>
    </AuthContext.Provider>
  );
}
