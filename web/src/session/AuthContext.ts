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

/** The signed-in user and the sign-out operation; null outside the provider. */
export function useAuth(): AuthContextValue | null {
  return useContext(AuthContext);
}
