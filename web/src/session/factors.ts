import type { Factor } from "@supabase/supabase-js";

// Factor lists are read from `all` (verified and unverified alike) and filtered here, so that the
// same answer serves the code screen, the set-up card and the clean-up of unfinished set-ups.

export function firstVerifiedTotp(all: readonly Factor[] | null | undefined): Factor | null {
  return (all ?? []).find((factor) => factor.factor_type === "totp" && factor.status === "verified") ?? null;
}

export function unverifiedTotps(all: readonly Factor[] | null | undefined): Factor[] {
  return (all ?? []).filter((factor) => factor.factor_type === "totp" && factor.status !== "verified");
}

/**
 * The enrol answer's QR code as an image address. The client hands it over as a data address with
 * the SVG text unescaped; a "#" in it would end the address early, so the text is encoded here.
 */
export function qrImageSrc(qrCode: string): string {
  if (!qrCode) return "";
  const svgPrefix = "data:image/svg+xml;utf-8,";
  if (!qrCode.startsWith("data:")) return svgPrefix + encodeURIComponent(qrCode);
  const comma = qrCode.indexOf(",");
  if (comma < 0) return qrCode;
  const header = qrCode.slice(0, comma + 1);
  const body = qrCode.slice(comma + 1);
  if (/;base64,$/i.test(header) || !/[<>#"'\s]/.test(body)) return qrCode;
  return header + encodeURIComponent(body);
}
