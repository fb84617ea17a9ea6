import { AuthError, digitsOnly, submitButtonClass, submitButtonStyle } from "./AuthFrame";
import { authPalette } from "./authPalette";
import type { SignIn } from "./useSignIn";

/** After the mail went out: where it went, the code from it, and sending again or another address. */
export function SignInCodeEntry({ signIn }: { signIn: SignIn }) {
  const { code, sending, resent } = signIn;
  return (
    <div>
      <p className="text-sm" style={{ opacity: 0.75 }}>
        Check your email — we sent a sign-in link to
      </p>
      <p className="mt-1 break-all text-sm" style={{ color: authPalette.accentSoft }} data-testid="sent-address">
        {signIn.email.trim()}
      </p>
      <form onSubmit={signIn.verifyCode} className="mt-5">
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
          onChange={(event) => signIn.setCode(digitsOnly(event.target.value))}
          placeholder="123456"
          className="w-full rounded-lg border bg-transparent px-4 py-3 text-center outline-none"
          style={{ borderColor: "rgba(242,231,218,0.25)", color: authPalette.text, letterSpacing: "0.3em" }}
        />
        <button
          type="submit"
          disabled={signIn.verifying || code.trim().length !== 6}
          className={`${submitButtonClass} mt-3`}
          style={submitButtonStyle}
        >
          {signIn.verifying ? "Checking…" : "Sign in with code"}
        </button>
      </form>
      <AuthError error={signIn.error} />
      <div className="mt-5 flex items-center justify-center gap-2 text-xs">
        <button
          type="button"
          onClick={signIn.resend}
          disabled={sending}
          style={resent ? { color: authPalette.accentSoft, opacity: 1 } : { color: authPalette.text, opacity: 0.5 }}
        >
          {sending ? "Sending…" : resent ? "Sent again ✓" : "Send it again"}
        </button>
        <span style={{ opacity: 0.25 }}>·</span>
        <button type="button" onClick={signIn.chooseAnotherEmail} style={{ color: authPalette.text, opacity: 0.5 }}>
          Use a different email
        </button>
      </div>
    </div>
  );
}
