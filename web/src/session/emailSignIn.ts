// Signing in by mail: the link (which carries a 6-digit code too) and the code typed back. Each
// resolves to the failure, logged, or null.
import { backendClient } from "../backend/backendClient";
import { publicOrigin } from "../backend/settings";
import { settle } from "../backend/query";

export async function sendSignInLink(email: string): Promise<unknown> {
  const { error } = await settle(
    backendClient.auth.signInWithOtp({ email, options: { emailRedirectTo: publicOrigin() } }),
  );
  if (error) console.error("signInWithOtp failed:", error);
  return error;
}

export async function verifyEmailCode(email: string, token: string): Promise<unknown> {
  const { error } = await settle(backendClient.auth.verifyOtp({ email, token, type: "email" }));
  if (error) console.error("verifyOtp failed:", error);
  return error;
}
