import type { ReactNode } from "react";
import { withAlpha, type Theme } from "../ui/theme";

export const eyebrowClass = "text-[10px] uppercase tracking-widest font-mono";

/** One titled card of the settings screen, found by its title. */
export function Card({ title, theme, children }: { title: string; theme: Theme; children: ReactNode }) {
  return (
    <section
      aria-label={title}
      className="rounded-sm p-5"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <div className={`${eyebrowClass} mb-3`} style={{ color: theme.accentSoft }}>
        {title}
      </div>
      {children}
    </section>
  );
}

export function Note({ theme, children }: { theme: Theme; children: ReactNode }) {
  return (
    <p className="text-[12px] mb-4" style={{ color: withAlpha(theme.text, 0.5) }}>
      {children}
    </p>
  );
}
