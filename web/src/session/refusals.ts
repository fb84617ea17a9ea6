// Refusals where the user has to do something other than try again at once: the sign-in limits,
// a mailed code spent by wrong tries, a second factor that another session already turned on.

/** Wrong tries after which the server stops taking a mailed code (the link in the mail still works). */
export const CODE_TRIES = 5;

export const refusalText = {
  tooManyMails: "Too many sign-in emails were sent just now. Wait a few minutes, then try again.",
  tooManyRequests: "Too many sign-in attempts from here just now. Wait a few minutes, then try again.",
  tooManyCodeTries:
    "Too many tries just now. Wait a few minutes before entering a code again — or open the link in the email.",
  codeSpent:
    "That code no longer works after too many wrong tries. Open the link in the email, or send yourself a new code.",
  factorOnElsewhere:
    "Two-factor authentication was already turned on for your account, from another device or tab. To change it, sign out and sign in again with your authenticator code.",
} as const;

function field(error: unknown, name: "code" | "status"): unknown {
  return error && typeof error === "object" ? (error as Record<string, unknown>)[name] : undefined;
}

const isTooManyMails = (error: unknown) => field(error, "code") === "over_email_send_rate_limit";
const isTooMany = (error: unknown) =>
  field(error, "status") === 429 || field(error, "code") === "over_request_rate_limit";

/** What the sign-in screen says when sending the mail was refused by a limit; null for other failures. */
export function sendRefusal(error: unknown): string | null {
  if (isTooManyMails(error)) return refusalText.tooManyMails;
  return isTooMany(error) ? refusalText.tooManyRequests : null;
}

/**
 * What the code entry says when the code was refused by a limit, or when this was the last wrong try
 * the code is allowed (`tries`: the failed tries of the mailed code, this one included); null otherwise.
 */
export function codeRefusal(error: unknown, tries: number): string | null {
  if (isTooMany(error)) return refusalText.tooManyCodeTries;
  return field(error, "code") === "otp_expired" && tries >= CODE_TRIES ? refusalText.codeSpent : null;
}

/** Whether the backend asks for a session that passed the second factor. */
export const needsSecondFactor = (error: unknown) => field(error, "code") === "insufficient_aal";
