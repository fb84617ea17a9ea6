// The browser's clipboard, where there is one.

/** Writes text to the clipboard; rejects where there is none or the browser refuses. */
export function writeClipboard(text: string): Promise<void> {
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (!clipboard?.writeText) return Promise.reject(new Error("no clipboard"));
  return clipboard.writeText(text);
}
