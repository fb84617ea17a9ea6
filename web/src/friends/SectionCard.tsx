import type { ReactNode } from "react";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";

export const eyebrow = "text-[10px] uppercase tracking-widest font-mono";
export const filled = "px-4 py-2 uppercase tracking-widest text-[11px] rounded-sm disabled:opacity-50";

/** One card of the Friends screen, named for what it holds; `accent` marks one that asks something. */
export function SectionCard({ accent, label, children }: { accent?: boolean; label?: string; children: ReactNode }) {
  const theme = useTheme();
  return (
    <section
      aria-label={label}
      className="rounded-sm p-5"
      style={{
        background: theme.panel,
        border: `1px solid ${accent ? withAlpha(theme.accent, 0.4) : withAlpha(theme.text, 0.1)}`,
      }}
    >
      {children}
    </section>
  );
}

/** Text at a share of the theme's text colour. */
export const mutedText = (text: string, alpha: number) => ({ color: withAlpha(text, alpha) });
