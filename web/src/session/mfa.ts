// The authenticator-app calls of the code screen and the set-up card. None of them throws: a
// rejected call counts as a failed answer.
import type { Factor } from "@supabase/supabase-js";
import { backendClient } from "../backend/backendClient";
import { settle } from "../backend/query";
import { firstVerifiedTotp, unverifiedTotps } from "./factors";
import { needsSecondFactor } from "./refusals";

const mfa = () => backendClient.auth.mfa;

export interface EnrolledTotp {
  id: string;
  totp?: { qr_code?: string; secret?: string };
}

export function listFactors() {
  return settle<{ all: Factor[] }>(mfa().listFactors());
}

/** The user's verified authenticator, or null when there is none or the list could not be read. */
export async function verifiedFactor(): Promise<Factor | null> {
  const listed = await listFactors();
  return listed.error ? null : firstVerifiedTotp(listed.data?.all);
}

/** Starts a new authenticator set-up, after removing what unfinished ones left behind. */
export async function enrollTotp() {
  const listed = await listFactors();
  for (const leftover of unverifiedTotps(listed.data?.all)) {
    await settle(mfa().unenroll({ factorId: leftover.id }));
  }
  return settle<EnrolledTotp>(mfa().enroll({ factorType: "totp" }));
}

export function unenroll(factorId: string) {
  return settle(mfa().unenroll({ factorId }));
}

/** "second factor owed": refused because the session has not passed another, verified factor. */
export type CodeCheck = "verified" | "challenge failed" | "wrong code" | "second factor owed";

/** Opens a challenge for the factor and answers it with the code; each attempt has its own challenge. */
export async function checkCode(factorId: string, code: string): Promise<CodeCheck> {
  const challenge = await settle<{ id: string }>(mfa().challenge({ factorId }));
  if (needsSecondFactor(challenge.error)) return "second factor owed";
  if (challenge.error || !challenge.data) return "challenge failed";
  const verified = await settle(mfa().verify({ factorId, challengeId: challenge.data.id, code }));
  if (needsSecondFactor(verified.error)) return "second factor owed";
  return verified.error ? "wrong code" : "verified";
}
