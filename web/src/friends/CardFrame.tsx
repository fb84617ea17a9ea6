import type { ReactNode } from "react";
import { X } from "lucide-react";
import { card, dialogOverlay } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";

/** The modal frame of both profile cards; a click on the overlay does nothing. */
export function CardFrame({ label, onClose, children }: { label: string; onClose: () => void; children: ReactNode }) {
  const theme = useTheme();
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center p-6" style={dialogOverlay}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className="relative w-full max-w-[320px] rounded-sm overflow-hidden text-center"
        style={{ ...card(theme), color: theme.text }}
      >
        <button
          type="button"
          aria-label="Close"
          onClick={onClose}
          className="absolute top-4 right-4 z-10"
          style={{ color: "#fff" }}
        >
          <X size={14} />
        </button>
        {children}
      </div>
    </div>
  );
}
