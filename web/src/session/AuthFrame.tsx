import type { ReactNode } from "react";
import { Crown } from "lucide-react";
import { AuthFontStyles } from "./AuthFontStyles";
import { authPalette, errorColor } from "./authPalette";

/** Full-window frame with the crowned card shared by the sign-in and code screens. */
export function AuthFrame({ children }: { children: ReactNode }) {
  return (
    <div
      className="flex min-h-[100dvh] items-center justify-center p-6"
      style={{ background: authPalette.bg, color: authPalette.text, fontFamily: "Jost, sans-serif" }}
    >
      <AuthFontStyles />
      <div
        className="w-full max-w-sm rounded-2xl border p-8 text-center"
        style={{ background: authPalette.card, borderColor: "rgba(242,231,218,0.12)" }}
      >
        <div className="mb-4 flex justify-center">
          <Crown size={22} color={authPalette.accent} />
        </div>
        {children}
      </div>
    </div>
  );
}

/** The full-window pulsing mark shown while the session is not yet known. */
export function LoadingMark() {
  return (
    <div
      className="flex min-h-[100dvh] items-center justify-center"
      style={{ background: authPalette.bg }}
      aria-busy="true"
      data-testid="auth-loading"
    >
      <AuthFontStyles />
      <Crown size={22} color={authPalette.accent} className="animate-pulse" />
    </div>
  );
}

export const submitButtonClass =
  "auth-mono w-full rounded-lg py-3 text-xs uppercase tracking-widest disabled:cursor-default disabled:opacity-60";

export const submitButtonStyle = { background: authPalette.accent, color: authPalette.textOnAccent };

/** Keeps only the digits of a typed or pasted code. */
export function digitsOnly(text: string): string {
  return text.replace(/\D/g, "").slice(0, 6);
}

/** The error line of the sign-in and code screens; nothing while there is no error. */
export function AuthError({ error }: { error: string }) {
  if (!error) return null;
  return (
    <p className="mt-3 text-sm" style={{ color: errorColor }} role="alert">
      {error}
    </p>
  );
}
