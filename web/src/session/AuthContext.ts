import { createContext, useContext } from "react";

export interface AuthUser {
  id: string;
  email?: string;
}

export interface AuthValue {
  user: AuthUser;
  signOut: () => void | Promise<unknown>;
}

export const AuthContext = createContext<AuthValue | null>(null);

/** The signed-in user and the sign-out operation; null outside the provider. */
export function useAuth(): AuthValue | null {
  return useContext(AuthContext);
}
