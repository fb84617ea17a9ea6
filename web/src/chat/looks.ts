// Class names and styles the chat's sections share.
import type { CSSProperties } from "react";
import { withAlpha, type Theme } from "../ui/theme";

export const eyebrowClass = "text-[10px] uppercase tracking-widest font-mono";
export const buttonClass = "px-3 py-2 uppercase tracking-widest text-[11px] rounded-sm disabled:opacity-50";

/** A message's bubble: one's own in the accent colour, others' on the panel. */
export function bubble(theme: Theme, own: boolean, outlined = false): CSSProperties {
  return {
    background: own ? theme.accent : theme.panel2,
    color: own ? theme.textOnAccent : theme.text,
    border: outlined ? `1px solid ${withAlpha(own ? theme.textOnAccent : theme.text, 0.2)}` : undefined,
  };
}
