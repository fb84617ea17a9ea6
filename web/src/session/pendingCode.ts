// The address a sign-in code was mailed to, kept for this tab's session: after a reload of the
// code screen the code can still be typed in (asking for a new one is refused for a while).

const key = "vantrySignInCode";
/** How long a mailed code is good for (the backend's default lifetime). */
export const CODE_LIFETIME_MS = 60 * 60 * 1000;

interface Pending {
  email: string;
  sentAt: number;
}

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.sessionStorage;
  } catch {
    return null;
  }
}

export function rememberCodeSent(email: string, now: number = Date.now()): void {
  try {
    storage()?.setItem(key, JSON.stringify({ email, sentAt: now } satisfies Pending));
  } catch {
    // A full or blocked storage only loses the convenience after a reload.
  }
}

/** The address whose code is still good, or null (an expired or unreadable entry is removed). */
export function pendingCodeAddress(now: number = Date.now()): string | null {
  const s = storage();
  const text = s?.getItem(key);
  if (!text) return null;
  try {
    const p = JSON.parse(text) as Partial<Pending>;
    if (
      typeof p.email === "string" &&
      p.email &&
      typeof p.sentAt === "number" &&
      now - p.sentAt < CODE_LIFETIME_MS &&
      now >= p.sentAt
    ) {
      return p.email;
    }
  } catch {
    // fall through: not ours to keep
  }
  forgetCodeSent();
  return null;
}

export function forgetCodeSent(): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // nothing to clean up
  }
}
