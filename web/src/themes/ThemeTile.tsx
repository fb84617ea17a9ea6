import type { ReactNode } from "react";
import { Check } from "lucide-react";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";

/** One theme to pick: its swatch, a check when in use, an optional corner button and its name. */
export function ThemeTile({
  label,
  current,
  swatch,
  size,
  onPick,
  corner,
  children,
}: {
  label: string;
  current: boolean;
  swatch: string;
  size: string;
  onPick: () => void;
  corner?: ReactNode;
  children?: ReactNode;
}) {
  const theme = useTheme();
  return (
    <div
      data-tile={label}
      data-current={current || undefined}
      className="relative rounded-sm overflow-hidden"
      style={{ border: current ? `2px solid ${theme.accent}` : `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <button
        type="button"
        aria-label={label}
        aria-pressed={current}
        onClick={onPick}
        className="block w-full h-20"
        style={{ background: swatch, backgroundSize: size }}
      >
        {children}
      </button>
      {current && (
        <span
          className="absolute top-1.5 left-1.5 w-6 h-6 rounded-full flex items-center justify-center pointer-events-none"
          style={{ background: theme.accent, color: theme.textOnAccent }}
        >
          <Check size={14} />
        </span>
      )}
      {corner}
      <div className="px-2.5 py-2 text-xs truncate" style={{ background: theme.panel, color: theme.text }}>
        {label}
      </div>
    </div>
  );
}
