import { storagePublicPrefix } from "./settings";

// Pictures that other users can set (avatars, banners, theme photos) are drawn only when they
// come from our own storage; anything else could track viewers or smuggle CSS.

export function isStoragePicture(url: string | null | undefined, prefix = storagePublicPrefix()): boolean {
  if (!url || !prefix) return false;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol !== "https:" && parsed.protocol !== "http:") return false;
  return parsed.href.startsWith(prefix) && !parsed.pathname.includes("/../");
}

/** The picture address when it may be drawn, else "". */
export function safePicture(url: string | null | undefined, prefix = storagePublicPrefix()): string {
  return isStoragePicture(url, prefix) ? (url as string) : "";
}

/** A quoted, escaped CSS url() value. */
export function cssUrl(url: string): string {
  const escaped = url
    .replace(/[\\"]/g, (c) => "\\" + c)
    .replace(/[\n\r\f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `);
  return `url("${escaped}")`;
}
