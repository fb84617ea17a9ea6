import { useEffect, useRef, useState, type FormEvent } from "react";
import { backendClient } from "../backend/backendClient";
import { signInRedirectOrigin } from "../backend/backendSettings";
import { AuthFrame, digitsOnly, submitButtonClass, submitButtonStyle } from "./AuthFrame";
import { authPalette, errorColor } from "./authPalette";
import { forgetCodeSent, pendingCodeAddress, rememberCodeSent } from "./pendingCode";

const sendFallback = "Couldn't send that link — check the email address and try again.";
const codeFailed = "That code didn't work — check the email or send yourself a new one.";
const resentTickMs = 4000;

export interface SignInScreenProps {
  /** Why the user is back here, e.g. a spent sign-in link; shown in the error line until they act. */
  notice?: string;
}

function messageOf(error: unknown): string {
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string" && message.trim()) return message;
  }
  return "";
}

export function SignInScreen({ notice = "" }: SignInScreenProps) {
  // A code mailed before a reload of this tab can still be typed in.
  const [resumed] = useState(pendingCodeAddress);
  const [email, setEmail] = useState(resumed ?? "");
  const [sent, setSent] = useState(resumed !== null);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState(notice);
  const [resent, setResent] = useState(false);
  const [code, setCode] = useState("");
  const [verifying, setVerifying] = useState(false);
  const resentTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (notice) setError(notice);
  }, [notice]);

  useEffect(
    () => () => {
      if (resentTimer.current) clearTimeout(resentTimer.current);
    },
    [],
  );

  const sendLink = async (address: string): Promise<boolean> => {
    setSending(true);
    setError("");
    let failure: unknown = null;
    try {
      const { error: sendError } = await backendClient.auth.signInWithOtp({
        email: address,
        options: { emailRedirectTo: signInRedirectOrigin() },
      });
      failure = sendError;
    } catch (thrown) {
      failure = thrown ?? new Error("");
    }
    setSending(false);
    if (failure) {
      console.error("signInWithOtp failed:", failure);
      setError(messageOf(failure) || sendFallback);
      return false;
    }
    rememberCodeSent(address);
    return true;
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const address = email.trim();
    if (!address) return;
    if (await sendLink(address)) setSent(true);
  };

  const resend = async () => {
    setResent(false);
    if (resentTimer.current) clearTimeout(resentTimer.current);
    resentTimer.current = null;
    if (await sendLink(email.trim())) {
      setResent(true);
      resentTimer.current = setTimeout(() => {
        resentTimer.current = null;
        setResent(false);
      }, resentTickMs);
    }
  };

  // The mail also carries a 6-digit code: it completes sign-in where the link cannot come back,
  // such as inside the desktop window.
  const verifyCode = async (event: FormEvent) => {
    event.preventDefault();
    const token = code.trim();
    if (token.length !== 6 || verifying) return;
    setVerifying(true);
    setError("");
    let failure: unknown = null;
    try {
      const { error: verifyError } = await backendClient.auth.verifyOtp({ email: email.trim(), token, type: "email" });
      failure = verifyError;
    } catch (thrown) {
      failure = thrown ?? new Error("");
    }
    setVerifying(false);
    if (failure) {
      console.error("verifyOtp failed:", failure);
      setError(codeFailed);
    } else {
      forgetCodeSent();
    }
    // On success the backend client reports the new session and the provider moves on.
  };

  const useDifferentEmail = () => {
    forgetCodeSent();
    setSent(false);
    setError("");
    setCode("");
  };

  const errorLine = error ? (
    <p className="mt-3 text-sm" style={{ color: errorColor }} role="alert">
      {error}
    </p>
  ) : null;

  return (
    <AuthFrame>
      <h1 className="auth-display text-3xl" style={{ fontWeight: 800, color: authPalette.accentSoft }}>
        vantry
      </h1>
      <p className="mb-6 text-xs" style={{ color: authPalette.text, opacity: 0.4, letterSpacing: "0.1em" }}>
        by coravel co
      </p>

      {!sent ? (
        <form onSubmit={submit}>
          <p className="mb-5 text-sm" style={{ opacity: 0.65 }}>
            You already know how to make things happen. This just keeps it in order.
          </p>
          <input
            type="email"
            autoFocus
            aria-label="Email address"
            value={email}
            onChange={(event) => setEmail(event.target.value)}
            placeholder="you@example.com"
            className="w-full rounded-lg border bg-transparent px-4 py-3 text-center outline-none"
            style={{ borderColor: "rgba(242,231,218,0.25)", color: authPalette.text }}
          />
          {errorLine}
          <button type="submit" disabled={sending} className={`${submitButtonClass} mt-4`} style={submitButtonStyle}>
            {sending ? "Sending…" : "Send sign-in link"}
          </button>
        </form>
      ) : (
        <div>
          <p className="text-sm" style={{ opacity: 0.75 }}>
            Check your email — we sent a sign-in link to
          </p>
          <p className="mt-1 break-all text-sm" style={{ color: authPalette.accentSoft }} data-testid="sent-address">
            {email.trim()}
          </p>
          <form onSubmit={verifyCode} className="mt-5">
            <p className="mb-2 text-xs" style={{ opacity: 0.6 }}>
              Or enter the 6-digit code from the email:
            </p>
            <input
              type="text"
              inputMode="numeric"
              autoComplete="one-time-code"
              aria-label="Code from the email"
              maxLength={6}
              value={code}
              onChange={(event) => setCode(digitsOnly(event.target.value))}
              placeholder="123456"
              className="w-full rounded-lg border bg-transparent px-4 py-3 text-center outline-none"
              style={{ borderColor: "rgba(242,231,218,0.25)", color: authPalette.text, letterSpacing: "0.3em" }}
            />
            <button
              type="submit"
              disabled={verifying || code.trim().length !== 6}
              className={`${submitButtonClass} mt-3`}
              style={submitButtonStyle}
            >
              {verifying ? "Checking…" : "Sign in with code"}
            </button>
          </form>
          {errorLine}
          <div className="mt-5 flex items-center justify-center gap-2 text-xs">
            <button
              type="button"
              onClick={resend}
              disabled={sending}
              style={resent ? { color: authPalette.accentSoft, opacity: 1 } : { color: authPalette.text, opacity: 0.5 }}
            >
              {sending ? "Sending…" : resent ? "Sent again ✓" : "Send it again"}
            </button>
            <span style={{ opacity: 0.25 }}>·</span>
            <button type="button" onClick={useDifferentEmail} style={{ color: authPalette.text, opacity: 0.5 }}>
              Use a different email
            </button>
          </div>
        </div>
      )}

      <p className="mt-8 text-xs" style={{ opacity: 0.45 }}>
        Trouble signing in?{" "}
        <a href="/support.html" style={{ color: authPalette.accentSoft }}>
          Contact support
        </a>{" "}
        ·{" "}
        <a href="/about.html" style={{ color: authPalette.accentSoft }}>
          About
        </a>
      </p>
      <p className="mt-3" style={{ fontSize: 10, opacity: 0.35 }}>
        By continuing, you agree to our{" "}
        <a href="/terms.html" style={{ color: authPalette.accentSoft }}>
          Terms
        </a>{" "}
        and{" "}
        <a href="/privacy.html" style={{ color: authPalette.accentSoft }}>
          Privacy Policy
        </a>
        .
      </p>
    </AuthFrame>
  );
}
