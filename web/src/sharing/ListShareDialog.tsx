// The owner's share dialog for one list: who accepted an invite to it (with remove and block), and a
// new invite link with the permission chosen. Self-contained: it reads the signed-in user itself, so
// any screen can open it for a list kind, a trip or an event.
import { X } from "lucide-react";
import { useAuth } from "../session/AuthContext";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { ListInviteLinkControls } from "./ListInviteLinkControls";
import { ShareRecipientList } from "./ShareRecipientList";
import { useListInviteLink } from "./useListInviteLink";
import { useListShares } from "./useListShares";

export interface ListShareDialogProps {
  /** "category" for a list kind, "trip" or "event" for one container. */
  listType: "category" | "trip" | "event";
  /** The kind's name, or the trip's or event's id. */
  listKey: string;
  /** The kind's name, or the trip's or event's name. */
  listName: string;
  /** The owner's display name, shown to recipients. */
  ownerName: string;
  /** The close button; the opener then unmounts the dialog. */
  onClose: () => void;
}

export function ListShareDialog({ listType, listKey, listName, ownerName, onClose }: ListShareDialogProps) {
  const theme = useTheme();
  const userId = useAuth()?.user?.id ?? null;
  const recipients = useListShares(userId, listType, listKey);
  const invite = useListInviteLink(userId, { listType, listKey, listName, ownerName });

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center p-6"
      style={{ background: "rgba(0,0,0,0.6)" }}
      role="dialog"
      aria-label={`Share "${listName}"`}
    >
      <div
        className="w-full max-w-sm rounded-sm p-5 space-y-4"
        style={{
          background: theme.panel,
          border: `1px solid ${withAlpha(theme.text, 0.1)}`,
          color: theme.text,
          fontFamily: fonts.body,
        }}
      >
        <div className="flex items-center justify-between">
          <div className="text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
            Share &quot;{listName}&quot;
          </div>
          <button type="button" aria-label="Close" onClick={onClose} style={{ color: withAlpha(theme.text, 0.5) }}>
            <X size={14} />
          </button>
        </div>
        <p className="text-xs" style={{ opacity: 0.5 }}>
          Anyone with the link can collaborate at the permission level you choose below.
        </p>
        {listType === "category" && (
          <p className="text-xs" style={{ color: theme.accentSoft, opacity: 0.85 }}>
            Heads up: sharing &quot;{listName}&quot; shares every task tagged {listName} — including ones you
            quick-added from Today, not just ones you added from this list's own page.
          </p>
        )}
        <ShareRecipientList recipients={recipients} />
        <ListInviteLinkControls invite={invite} />
      </div>
    </div>
  );
}
