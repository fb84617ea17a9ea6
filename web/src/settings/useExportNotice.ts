import { useEffect, useState } from "react";

/**
 * What the user is told after "Export my data": the file's name as the download starts, then, inside
 * the desktop window (which downloads with no dialog of its own), where it was saved or why it was not.
 * The window tells the page with a "vantry-download" event whose detail holds `path` or `error`.
 */
export function useExportNotice(): [string, (fileName: string) => void] {
  const [notice, setNotice] = useState("");
  useEffect(() => {
    const told = (event: Event) => {
      const detail: unknown = (event as CustomEvent).detail;
      if (typeof detail !== "object" || detail === null) return;
      const { path, error } = detail as { path?: unknown; error?: unknown };
      if (typeof path === "string") setNotice(`Saved to ${path}`);
      else if (typeof error === "string") setNotice(`The file could not be saved: ${error}`);
    };
    window.addEventListener("vantry-download", told);
    return () => window.removeEventListener("vantry-download", told);
  }, []);
  const started = (fileName: string) => setNotice(`Downloading ${fileName} to your downloads folder.`);
  return [notice, started];
}
