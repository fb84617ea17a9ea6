import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { digitsOnly } from "./AuthFrame";
import { qrImageSrc } from "./factors";
import { TwoFactorError } from "./TwoFactorError";
import type { TwoFactor } from "./useTwoFactor";

export function filledButton(theme: Theme) {
  return { background: theme.accent, color: theme.textOnAccent, fontFamily: "'DM Mono', monospace" };
}

/** The set-up step: the QR code and secret to put into the app, and the code it shows back. */
export function TwoFactorSetup({ twoFactor }: { twoFactor: TwoFactor }) {
  const theme = useTheme();
  const { setup, busy, error, verifyAndEnable, cancel } = twoFactor;
  return (
    <div>
      <p className="text-sm" style={{ opacity: 0.75 }}>
        Scan this with an authenticator app (Google Authenticator, Authy, 1Password, etc.), then enter the 6-digit code
        it shows.
      </p>
      {setup.qrCode ? (
        <img
          src={qrImageSrc(setup.qrCode)}
          alt="Scan with your authenticator app"
          width={180}
          height={180}
          className="my-3"
          style={{ width: 180, height: 180, background: "#ffffff", padding: 8, borderRadius: 4 }}
        />
      ) : null}
      {setup.manualSecret ? (
        <p className="text-xs" style={{ opacity: 0.75 }}>
          Can't scan? Enter this code manually:{" "}
          <span className="break-all" style={{ color: theme.accentSoft, fontFamily: "'DM Mono', monospace" }}>
            {setup.manualSecret}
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
          value={setup.code}
          onChange={(event) => setup.setCode(digitsOnly(event.target.value))}
          placeholder="123456"
          className="min-w-0 flex-1 rounded-lg border bg-transparent px-3 py-2 text-center outline-none"
          style={{ borderColor: withAlpha(theme.text, 0.2), color: theme.text, letterSpacing: "0.3em" }}
        />
        <button
          type="submit"
          disabled={busy || setup.code.trim().length !== 6}
          className="rounded-lg px-3 py-2 text-xs uppercase tracking-wider disabled:opacity-50"
          style={filledButton(theme)}
        >
          {busy ? "Checking…" : "Verify & enable"}
        </button>
      </form>
      <TwoFactorError error={error} />
      <button type="button" onClick={cancel} className="mt-2 text-xs" style={{ opacity: 0.5 }}>
        Cancel
      </button>
    </div>
  );
}
