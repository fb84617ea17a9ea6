import { useState, type FormEvent } from "react";
import { AuthError, AuthFrame, digitsOnly, submitButtonClass, submitButtonStyle } from "./AuthFrame";
import { authPalette } from "./authPalette";
import { checkCode, verifiedFactor } from "./mfa";
import { signOutEverywhere } from "./signOut";

export interface TwoFactorScreenProps {
  onVerified: () => void;
}

const noFactor = "Couldn't find your authenticator — try signing in again.";
const challengeFailed = "Something went wrong — try again.";
const wrongCode = "That code didn't work — check your authenticator app and try again.";

export function TwoFactorScreen({ onVerified }: TwoFactorScreenProps) {
  const [code, setCode] = useState("");
  const [error, setError] = useState("");
  const [checking, setChecking] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const token = code.trim();
    if (token.length !== 6 || checking) return;
    setChecking(true);
    setError("");
    const factor = await verifiedFactor();
    if (!factor) {
      setError(noFactor);
      setChecking(false);
      return;
    }
    const checked = await checkCode(factor.id, token);
    setChecking(false);
    if (checked !== "verified") {
      setError(checked === "challenge failed" ? challengeFailed : wrongCode);
      return;
    }
    onVerified();
  };

  return (
    <AuthFrame>
      <h1 className="auth-display mb-2 text-2xl" style={{ fontWeight: 800, color: authPalette.accentSoft }}>
        Two-factor code
      </h1>
      <p className="mb-6 text-sm" style={{ color: authPalette.text, opacity: 0.6 }}>
        Enter the 6-digit code from your authenticator app.
      </p>
      <form onSubmit={submit}>
        <input
          type="text"
          autoFocus
          inputMode="numeric"
          autoComplete="one-time-code"
          aria-label="Authenticator code"
          maxLength={6}
          value={code}
          onChange={(event) => setCode(digitsOnly(event.target.value))}
          placeholder="123456"
          className="w-full rounded-lg border bg-transparent px-4 py-3 text-center outline-none"
          style={{ borderColor: "rgba(242,231,218,0.25)", color: authPalette.text, letterSpacing: "0.3em" }}
        />
        <AuthError error={error} />
        <button
          type="submit"
          disabled={checking || code.trim().length !== 6}
          className={`${submitButtonClass} mt-4`}
          style={submitButtonStyle}
        >
          {checking ? "Checking…" : "Verify"}
        </button>
      </form>
      <button
        type="button"
        onClick={() => void signOutEverywhere()}
        className="mt-5 text-xs"
        style={{ color: authPalette.text, opacity: 0.4 }}
      >
        Sign out
      </button>
    </AuthFrame>
  );
}
