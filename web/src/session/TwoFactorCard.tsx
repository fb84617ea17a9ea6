import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { TwoFactorError } from "./TwoFactorError";
import { filledButton, TwoFactorSetup } from "./TwoFactorSetup";
import { useTwoFactor, type TwoFactor } from "./useTwoFactor";

function TwoFactorOn({ twoFactor }: { twoFactor: TwoFactor }) {
  const theme = useTheme();
  return (
    <div>
      <p className="text-sm" style={{ color: theme.accentSoft }}>
        Enabled
      </p>
      <p className="text-sm" style={{ opacity: 0.7 }}>
        An authenticator code is required every time you sign in.
      </p>
      <TwoFactorError error={twoFactor.error} />
      <button
        type="button"
        onClick={twoFactor.turnOff}
        disabled={twoFactor.busy}
        className="mt-3 rounded-lg border px-3 py-2 text-xs uppercase tracking-wider disabled:opacity-50"
        style={{ borderColor: withAlpha(theme.text, 0.3), color: theme.text, fontFamily: "'DM Mono', monospace" }}
      >
        Turn off
      </button>
    </div>
  );
}

function TwoFactorOff({ twoFactor }: { twoFactor: TwoFactor }) {
  const theme = useTheme();
  return (
    <div>
      <p className="text-sm" style={{ opacity: 0.7 }}>
        Adds a second step at sign-in — a code from an authenticator app, on top of the email link.
      </p>
      <TwoFactorError error={twoFactor.error} />
      <button
        type="button"
        onClick={twoFactor.startSetup}
        disabled={twoFactor.busy}
        className="mt-3 rounded-lg px-3 py-2 text-xs uppercase tracking-wider disabled:opacity-50"
        style={filledButton(theme)}
      >
        {twoFactor.busy ? "Starting…" : "Set up two-factor"}
      </button>
    </div>
  );
}

/** Adds or removes the user's authenticator-app second factor; mounted by the settings screen. */
export function TwoFactorCard() {
  const theme = useTheme();
  const twoFactor = useTwoFactor();
  let content;
  if (!twoFactor.factorsLoaded) content = <p style={{ opacity: 0.4 }}>Loading…</p>;
  else if (twoFactor.enrolling) content = <TwoFactorSetup twoFactor={twoFactor} />;
  else if (twoFactor.verifiedFactor) content = <TwoFactorOn twoFactor={twoFactor} />;
  else content = <TwoFactorOff twoFactor={twoFactor} />;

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
