import { AuthError, submitButtonClass, submitButtonStyle } from "./AuthFrame";
import { authPalette } from "./authPalette";
import type { SignIn } from "./useSignIn";

/** The first step: the address the sign-in link goes to. */
export function SignInAddressForm({ signIn }: { signIn: SignIn }) {
  return (
    <form onSubmit={signIn.submit}>
      <p className="mb-5 text-sm" style={{ opacity: 0.65 }}>
        You already know how to make things happen. This just keeps it in order.
      </p>
      <input
        type="email"
        autoFocus
        aria-label="Email address"
        value={signIn.email}
        onChange={(event) => signIn.setEmail(event.target.value)}
        placeholder="you@example.com"
        className="w-full rounded-lg border bg-transparent px-4 py-3 text-center outline-none"
        style={{ borderColor: "rgba(242,231,218,0.25)", color: authPalette.text }}
      />
      <AuthError error={signIn.error} />
      <button type="submit" disabled={signIn.sending} className={`${submitButtonClass} mt-4`} style={submitButtonStyle}>
        {signIn.sending ? "Sending…" : "Send sign-in link"}
      </button>
    </form>
  );
}
