// What the session provider takes from the page address when it mounts: invite ids (parked in
// local storage until App hands them over) and the error a spent sign-in link comes back with.
// Both are removed from the address so a reload or a shared screenshot does not carry them on.

import { inviteKeys, isUuid } from "../backend/invites";

/** Query parameter of an invite link, and the local storage key that holds its id until used. */
export const inviteLinkParams = [
  ["join", inviteKeys.group],
  ["listjoin", inviteKeys.list],
  ["friendjoin", inviteKeys.friend],
] as const;

/**
 * Parked for an invite parameter that holds no id: it names no invite, so the screen it reaches
 * says the link is wrong, as it does for an id that names none.
 */
export const unknownInviteId = "00000000-0000-0000-0000-000000000000";

const linkErrorParams = ["error", "error_code", "error_description"] as const;

export const expiredLinkNotice = "That sign-in link has expired or was already used. Send yourself a new one below.";
export const failedLinkNotice = "That sign-in link didn't work. Send yourself a new one below.";

export interface AddressFindings {
  /** Local storage key and invite id for each invite parameter (`unknownInviteId` when it holds no UUID). */
  invites: Array<[string, string]>;
  /** Explanation to show on the sign-in screen, or empty. */
  linkNotice: string;
  /** The address without the parameters above, or null when nothing was removed. */
  cleanedHref: string | null;
}

function fragmentParams(hash: string): URLSearchParams | null {
  const body = hash.startsWith("#") ? hash.slice(1) : hash;
  // Only a fragment in key=value form can carry parameters; anything else is left alone.
  return body.includes("=") ? new URLSearchParams(body) : null;
}

export function readAddress(href: string): AddressFindings {
  const url = new URL(href);
  const query = url.searchParams;
  const fragment = fragmentParams(url.hash);
  let changed = false;

  const invites: Array<[string, string]> = [];
  for (const [param, key] of inviteLinkParams) {
    if (!query.has(param)) continue;
    const value = (query.get(param) ?? "").trim();
    invites.push([key, isUuid(value) ? value : unknownInviteId]);
    query.delete(param);
    changed = true;
  }

  const found = new Map<string, string>();
  for (const params of [fragment, query]) {
    if (!params) continue;
    for (const name of linkErrorParams) {
      if (!params.has(name)) continue;
      found.set(name, params.get(name) ?? "");
      params.delete(name);
      changed = true;
    }
  }
  let linkNotice = "";
  if (found.size > 0) {
    const code = found.get("error_code") ?? "";
    const description = found.get("error_description") ?? "";
    // The message text comes from outside, so it only picks one of our own sentences.
    linkNotice = code === "otp_expired" || /expired|invalid/i.test(description) ? expiredLinkNotice : failedLinkNotice;
  }

  if (!changed) return { invites, linkNotice, cleanedHref: null };
  if (fragment) url.hash = fragment.toString();
  return { invites, linkNotice, cleanedHref: url.toString() };
}

/** Parks invite ids, cleans the address and returns the sign-in notice (empty when none). */
export function takeFromAddress(): string {
  let findings: AddressFindings;
  try {
    findings = readAddress(window.location.href);
  } catch {
    return "";
  }
  for (const [key, value] of findings.invites) {
    try {
      window.localStorage.setItem(key, value);
    } catch (error) {
      console.error("invite capture failed:", error);
    }
  }
  if (findings.cleanedHref !== null) {
    window.history.replaceState(window.history.state, "", findings.cleanedHref);
  }
  return findings.linkNotice;
}
