import { createContext, useContext } from "react";

export interface AuthUser {
  id: string;
  email: string;
}

export interface AuthContextValue {
  /** The signed-in user; inside the provider's children never null. */
  user: AuthUser | null;
  /** Signs out with the default scope, which ends every session of the user. */
  signOut: () => Promise<void>;
}

export const AuthContext = createContext<AuthContextValue | null>(null);

// Outside the provider nobody is signed in, so there is nothing to sign out of.
const signedOut: AuthContextValue = { user: null, signOut: async () => {} };

/** The signed-in user and the sign-out operation. */
export function useAuth(): AuthContextValue {
  return useContext(AuthContext) ?? signedOut;
}
