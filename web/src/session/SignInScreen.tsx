import { AuthFrame } from "./AuthFrame";
import { authPalette } from "./authPalette";
import { SignInAddressForm } from "./SignInAddressForm";
import { SignInCodeEntry } from "./SignInCodeEntry";
import { useSignIn } from "./useSignIn";

export interface SignInScreenProps {
  /** Why the user is back here, e.g. a spent sign-in link; shown in the error line until they act. */
  notice?: string;
}

function SignInLinks() {
  return (
    <>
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
    </>
  );
}

export function SignInScreen({ notice = "" }: SignInScreenProps) {
  const signIn = useSignIn(notice);
  return (
    <AuthFrame>
      <h1 className="auth-display text-3xl" style={{ fontWeight: 800, color: authPalette.accentSoft }}>
        vantry
      </h1>
      <p className="mb-6 text-xs" style={{ color: authPalette.text, opacity: 0.4, letterSpacing: "0.1em" }}>
        by coravel co
      </p>
      {!signIn.sent ? <SignInAddressForm signIn={signIn} /> : <SignInCodeEntry signIn={signIn} />}
      <SignInLinks />
    </AuthFrame>
  );
}
