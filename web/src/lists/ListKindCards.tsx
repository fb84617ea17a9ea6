// The ten list kinds as cards, favourites first, each with its public and favourite toggles.
import { Globe } from "lucide-react";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { onOwnEnter, StarButton } from "./cardControls";
import { listKinds } from "./kinds";

export interface ListKindCardsProps {
  isFavorite: (kind: string) => boolean;
  isPublic: (kind: string) => boolean;
  toggleFavorite: (kind: string) => void;
  togglePublic: (kind: string) => void;
  open: (kind: string) => void;
}

export function ListKindCards({ isFavorite, isPublic, toggleFavorite, togglePublic, open }: ListKindCardsProps) {
  const theme = useTheme();
  const kinds = [...listKinds.filter((k) => isFavorite(k.key)), ...listKinds.filter((k) => !isFavorite(k.key))];
  return (
    <div className="grid grid-cols-2 md:grid-cols-4 gap-3">
      {kinds.map((kind) => {
        const Icon = kind.icon;
        const shown = isPublic(kind.key);
        return (
          <div
            key={kind.key}
            role="button"
            tabIndex={0}
            data-kind={kind.key}
            onClick={() => open(kind.key)}
            onKeyDown={onOwnEnter(() => open(kind.key))}
            className="rounded-sm p-4 text-left cursor-pointer"
            style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
          >
            <div className="flex items-center justify-between">
              <Icon size={20} style={{ color: theme.accent }} />
              <div className="flex items-center gap-2">
                <button
                  type="button"
                  title={shown ? "Public on your profile — click to make private" : "Show on your public profile"}
                  aria-pressed={shown}
                  onClick={(e) => {
                    e.stopPropagation();
                    togglePublic(kind.key);
                  }}
                  style={shown ? { color: theme.accent, opacity: 1 } : { color: theme.text, opacity: 0.3 }}
                >
                  <Globe size={14} />
                </button>
                <StarButton theme={theme} on={isFavorite(kind.key)} onClick={() => toggleFavorite(kind.key)} />
              </div>
            </div>
            <div className="mt-3 text-lg" style={{ fontFamily: fonts.heading }}>
              {kind.key}
            </div>
            <div className="text-xs mt-1" style={{ opacity: 0.5 }}>
              {kind.desc}
            </div>
          </div>
        );
      })}
    </div>
  );
}
