// What the lists home's cards share: Enter opening a card, and the favourite star.
import type { KeyboardEvent } from "react";
import { Star } from "lucide-react";
import type { Theme } from "../ui/theme";

/** Enter on the card itself opens it; Enter on one of its buttons is that button's own. */
export const onOwnEnter = (open: () => void) => (e: KeyboardEvent<HTMLElement>) => {
  if (e.key === "Enter" && e.target === e.currentTarget) open();
};

export function StarButton({ theme, on, onClick }: { theme: Theme; on: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      title={on ? "Remove from favourites" : "Add to favourites"}
      aria-pressed={on}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
      style={on ? { color: theme.accent, opacity: 1 } : { color: theme.text, opacity: 0.3 }}
    >
      <Star size={14} fill={on ? theme.accent : "none"} />
    </button>
  );
}
