import { useMemo, useState, type ReactNode } from "react";
import { Crown } from "lucide-react";
import { GlobalStyles } from "../ui/GlobalStyles";
import { devMode } from "../shell/settings";
import { AuthContext, type AuthValue } from "./AuthContext";

// Stand-in session provider until sign-in lands. In development mode (no backend address) it
// signs in a local demo user; with a backend configured it holds the loading mark.

export const demoUser = { id: "00000000-0000-4000-8000-000000000001", email: "demo@localhost" };

export function AuthProvider({ children }: { children: ReactNode }) {
  // A sign-out in development mode starts a fresh session: the children remount.
  const [generation, setGeneration] = useState(0);
  const value = useMemo<AuthValue>(() => ({ user: demoUser, signOut: () => setGeneration((g) => g + 1) }), []);
  if (!devMode) {
    return (
      <div className="min-h-[100dvh] flex items-center justify-center" style={{ background: "#1B1716" }}>
        <GlobalStyles />
        <Crown size={22} color="#C09373" className="animate-pulse" />
      </div>
    );
  }
  return (
    <AuthContext.Provider value={value} key={generation}>
      {children}
    </AuthContext.Provider>
  );
}
