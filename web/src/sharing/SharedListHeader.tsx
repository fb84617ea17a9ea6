import { ChevronLeft, Globe, Users } from "lucide-react";
import { fonts } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import type { ListShare } from "./records";

/** The way back, whose list it is and what the viewer may do with it. */
export function SharedListHeader({ share, onBack }: { share: ListShare; onBack: () => void }) {
  const theme = useTheme();
  const isPublic = share.permission === "public";
  const canEdit = share.permission === "edit";
  const ownerLabel = share.owner_name || "someone";
  const CaptionIcon = isPublic ? Globe : Users;
  return (
    <>
      <button
        type="button"
        onClick={onBack}
        className="flex items-center gap-1 text-[11px] uppercase tracking-widest font-mono"
        style={{ opacity: 0.5 }}
      >
        <ChevronLeft size={13} /> All Lists
      </button>
      <header>
        <div
          className="flex items-center gap-2 text-[10px] uppercase tracking-widest font-mono"
          style={{ color: theme.accentSoft }}
        >
          <CaptionIcon size={16} style={{ color: theme.accent }} />
          {isPublic ? `Public list · ${ownerLabel}` : `Shared by ${ownerLabel}`}
        </div>
        <h1 className="text-3xl mt-1" style={{ fontFamily: fonts.heading }}>
          {share.list_name}
        </h1>
        <p className="text-sm mt-1" style={{ opacity: 0.55 }}>
          {isPublic
            ? "You're viewing this because it's public on their profile — just a look, no editing or checking off."
            : canEdit
              ? "You can add, edit, and check off items."
              : "You can check items off — the owner controls what's on the list."}
        </p>
      </header>
    </>
  );
}
