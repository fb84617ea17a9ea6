// The lists others shared with the user, favourites first; a card opens the shared list.
import { Pencil, Users } from "lucide-react";
import type { ListShare } from "../sharing/records";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { onOwnEnter, StarButton } from "./cardControls";

export interface SharedWithYouProps {
  shares: ListShare[];
  isFavorite: (shareId: string) => boolean;
  toggleFavorite: (shareId: string) => void;
  open: (share: ListShare) => void;
}

export function SharedWithYou({ shares, isFavorite, toggleFavorite, open }: SharedWithYouProps) {
  const theme = useTheme();
  const ordered = [
    ...shares.filter((s) => s.id && isFavorite(s.id)),
    ...shares.filter((s) => !(s.id && isFavorite(s.id))),
  ];
  if (ordered.length === 0) return null;
  return (
    <section className="space-y-3">
      <div className="text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
        Shared With You
      </div>
      <div className="grid grid-cols-2 md:grid-cols-4 gap-3">
        {ordered.map((share, i) => (
          <div
            key={share.id ?? i}
            role="button"
            tabIndex={0}
            data-share-card=""
            onClick={() => open(share)}
            onKeyDown={onOwnEnter(() => open(share))}
            className="rounded-sm p-4 text-left cursor-pointer"
            style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
          >
            <div className="flex items-center justify-between">
              <Users size={18} style={{ color: theme.accent }} />
              <div className="flex items-center gap-2">
                {share.permission === "edit" && (
                  <Pencil size={12} aria-label="Can edit" style={{ color: theme.accentSoft }} />
                )}
                <StarButton
                  theme={theme}
                  on={!!share.id && isFavorite(share.id)}
                  onClick={() => share.id && toggleFavorite(share.id)}
                />
              </div>
            </div>
            <div className="mt-3 text-lg" style={{ fontFamily: fonts.heading }}>
              {share.list_name}
            </div>
            <div className="text-xs" style={{ opacity: 0.5 }}>
              shared by {share.owner_name || "someone"}
            </div>
          </div>
        ))}
      </div>
    </section>
  );
}
