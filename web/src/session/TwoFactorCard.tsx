import { useEffect, useState, type FormEvent } from "react";
import type { Factor } from "@supabase/supabase-js";
import { backendClient } from "../backend/backendClient";
import { digitsOnly } from "./AuthFrame";
import { errorColor } from "./authPalette";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { firstVerifiedTotp, qrImageSrc, unverifiedTotps } from "./factors";

const startFailed = "Couldn't start setup — try again.";
const challengeFailed = "Something went wrong — try again.";
const verifyFailed = "That code didn't match — check your authenticator app and try again.";
const turnOffFailed = "Couldn't turn it off — try again.";
const turnOffQuestion = "Turn off two-factor authentication? Signing in will only need the email link after this.";

type Result<T> = { data: T | null; error: unknown };

function settle<T>(call: Promise<{ data: T | null; error: unknown }>): Promise<Result<T>> {
  return call.catch((thrown: unknown) => ({ data: null, error: thrown ?? new Error("") }));
}

/** Adds or removes the user's authenticator-app second factor; mounted by the settings screen. */
export function TwoFactorCard() {
  const theme = useTheme();
  const mfa = backendClient.auth.mfa;
  const [factorsLoaded, setFactorsLoaded] = useState(false);
  const [verifiedFactor, setVerifiedFactor] = useState<Factor | null>(null);
  const [factorsReload, setFactorsReload] = useState(0);
  const [enrolling, setEnrolling] = useState(false);
  const [qrCode, setQrCode] = useState("");
  const [manualSecret, setManualSecret] = useState("");
  const [pendingFactorId, setPendingFactorId] = useState("");
  const [code, setCode] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let current = true;
    void settle(mfa.listFactors()).then(({ data }) => {
      if (!current) return;
      setVerifiedFactor(firstVerifiedTotp(data?.all));
      setFactorsLoaded(true);
    });
    return () => {
      current = false;
    };
  }, [mfa, factorsReload]);

  const clearSetup = () => {
    setCode("");
    setQrCode("");
    setManualSecret("");
    setPendingFactorId("");
  };

  const startSetup = async () => {
    setError("");
    setBusy(true);
    // Set-ups that were never finished leave unverified factors behind; clear them first.
    const listed = await settle(mfa.listFactors());
    for (const leftover of unverifiedTotps(listed.data?.all)) {
      await settle(mfa.unenroll({ factorId: leftover.id }));
    }
    const enrolled = await settle(mfa.enroll({ factorType: "totp" }));
    setBusy(false);
    if (enrolled.error || !enrolled.data) {
      setError(startFailed);
      return;
    }
    setQrCode(enrolled.data.totp?.qr_code ?? "");
    setManualSecret(enrolled.data.totp?.secret ?? "");
    setPendingFactorId(enrolled.data.id);
    setEnrolling(true);
  };

  const verifyAndEnable = async (event: FormEvent) => {
    event.preventDefault();
    const token = code.trim();
    if (token.length !== 6 || busy) return;
    setBusy(true);
    setError("");
    const challenge = await settle(mfa.challenge({ factorId: pendingFactorId }));
    if (challenge.error || !challenge.data) {
      setBusy(false);
      setError(challengeFailed);
      return;
    }
    const verified = await settle(
      mfa.verify({ factorId: pendingFactorId, challengeId: challenge.data.id, code: token }),
    );
    setBusy(false);
    if (verified.error) {
      setError(verifyFailed);
      return;
    }
    setEnrolling(false);
    clearSetup();
    setFactorsReload((n) => n + 1);
  };

  const cancel = () => {
    if (pendingFactorId) void settle(mfa.unenroll({ factorId: pendingFactorId }));
    setEnrolling(false);
    clearSetup();
    setError("");
  };

  const turnOff = async () => {
    if (!verifiedFactor || !window.confirm(turnOffQuestion)) return;
    setBusy(true);
    setError("");
    const removed = await settle(mfa.unenroll({ factorId: verifiedFactor.id }));
    setBusy(false);
    if (removed.error) {
      setError(turnOffFailed);
      return;
    }
    setFactorsReload((n) => n + 1);
  };

  const errorLine = error ? (
    <p className="mt-2 text-sm" style={{ color: errorColor }} role="alert">
      {error}
    </p>
  ) : null;
  const filledButton = {
    background: theme.accent,
    color: theme.textOnAccent,
    fontFamily: "'DM Mono', monospace",
  };

  let content;
  if (!factorsLoaded) {
    content = <p style={{ opacity: 0.4 }}>Loading…</p>;
  } else if (enrolling) {
    content = (
      <div>
        <p className="text-sm" style={{ opacity: 0.75 }}>
          Scan this with an authenticator app (Google Authenticator, Authy, 1Password, etc.), then enter the 6-digit
          code it shows.
        </p>
        {qrCode ? (
          <img
            src={qrImageSrc(qrCode)}
            alt="Scan with your authenticator app"
            width={180}
            height={180}
            className="my-3"
            style={{ width: 180, height: 180, background: "#ffffff", padding: 8, borderRadius: 4 }}
          />
        ) : null}
        {manualSecret ? (
          <p className="text-xs" style={{ opacity: 0.75 }}>
            Can't scan? Enter this code manually:{" "}
            <span className="break-all" style={{ color: theme.accentSoft, fontFamily: "'DM Mono', monospace" }}>
              {manualSecret}
            </span>
          </p>
        ) : null}
        <form onSubmit={verifyAndEnable} className="mt-3 flex gap-2">
          <input
            type="text"
            inputMode="numeric"
            autoComplete="one-time-code"
            aria-label="Code from your authenticator app"
            maxLength={6}
            value={code}
            onChange={(event) => setCode(digitsOnly(event.target.value))}
            placeholder="123456"
            className="min-w-0 flex-1 rounded-lg border bg-transparent px-3 py-2 text-center outline-none"
            style={{ borderColor: withAlpha(theme.text, 0.2), color: theme.text, letterSpacing: "0.3em" }}
          />
          <button
            type="submit"
            disabled={busy || code.trim().length !== 6}
            className="rounded-lg px-3 py-2 text-xs uppercase tracking-wider disabled:opacity-50"
            style={filledButton}
          >
            {busy ? "Checking…" : "Verify & enable"}
          </button>
        </form>
        {errorLine}
        <button type="button" onClick={cancel} className="mt-2 text-xs" style={{ opacity: 0.5 }}>
          Cancel
        </button>
      </div>
    );
  } else if (verifiedFactor) {
    content = (
      <div>
        <p className="text-sm" style={{ color: theme.accentSoft }}>
          Enabled
        </p>
        <p className="text-sm" style={{ opacity: 0.7 }}>
          An authenticator code is required every time you sign in.
        </p>
        {errorLine}
        <button
          type="button"
          onClick={turnOff}
          disabled={busy}
          className="mt-3 rounded-lg border px-3 py-2 text-xs uppercase tracking-wider disabled:opacity-50"
          style={{ borderColor: withAlpha(theme.text, 0.3), color: theme.text, fontFamily: "'DM Mono', monospace" }}
        >
          Turn off
        </button>
      </div>
    );
  } else {
    content = (
      <div>
        <p className="text-sm" style={{ opacity: 0.7 }}>
          Adds a second step at sign-in — a code from an authenticator app, on top of the email link.
        </p>
        {errorLine}
        <button
          type="button"
          onClick={startSetup}
          disabled={busy}
          className="mt-3 rounded-lg px-3 py-2 text-xs uppercase tracking-wider disabled:opacity-50"
          style={filledButton}
        >
          {busy ? "Starting…" : "Set up two-factor"}
        </button>
      </div>
    );
  }

  return (
    <section
      className="rounded-sm border p-5"
      style={{ background: theme.panel, borderColor: withAlpha(theme.text, 0.1), color: theme.text }}
    >
      <p
        className="mb-2 uppercase tracking-widest"
        style={{ fontSize: 10, fontFamily: "'DM Mono', monospace", color: theme.accentSoft }}
      >
        Two-Factor Authentication
      </p>
      {content}
    </section>
  );
}
