// The profile screen's shared pieces: its cards, their titles and notes, and its text fields' look.
import type { ReactNode } from "react";
import { textInput } from "../ui/looks";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";

export const caption = "text-[10px] uppercase tracking-widest font-mono";
export const fieldClass = "w-full px-3 py-2 text-sm rounded-sm outline-none";
export const fieldStyle = (theme: Theme) => ({ ...textInput(theme) });

export function Card({ children, label }: { children: ReactNode; label?: string }) {
  const theme = useTheme();
  return (
    <section
      aria-label={label}
      className="rounded-sm p-5"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      {children}
    </section>
  );
}

export function CardTitle({ icon, children, right }: { icon?: ReactNode; children: ReactNode; right?: ReactNode }) {
  const theme = useTheme();
  return (
    <div className="flex items-center justify-between gap-3 mb-3">
      <div className={`${caption} flex items-center gap-2`} style={{ color: theme.accentSoft }}>
        {icon}
        {children}
      </div>
      {right}
    </div>
  );
}

export function Note({ children }: { children: ReactNode }) {
  const theme = useTheme();
  return (
    <p className="text-xs mb-3" style={{ color: withAlpha(theme.text, 0.5) }}>
      {children}
    </p>
  );
}
