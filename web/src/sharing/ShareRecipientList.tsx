import { Ban, Trash2 } from "lucide-react";
import type { ListShares } from "./useListShares";

/** Everyone who accepted an invite to the list, with what they may do, a block and a remove button. */
export function ShareRecipientList({ recipients }: { recipients: ListShares }) {
  const { shares, participantNames } = recipients;
  if (recipients.loading || shares.length === 0) return null;
  return (
    <ul className="space-y-2">
      {shares.map((share) => (
        <li key={String(share.id)} data-share-line="" className="flex items-center justify-between text-sm">
          <span>
            {participantNames[String(share.shared_with_id)] || "Member"}{" "}
            <span className="text-xs" style={{ opacity: 0.4 }}>
              ({share.permission === "edit" ? "can edit" : "can check off"})
            </span>
          </span>
          <span className="flex items-center gap-2" style={{ opacity: 0.35 }}>
            <button
              type="button"
              title="Block"
              aria-label="Block"
              onClick={() => void recipients.blockParticipant(share)}
            >
              <Ban size={13} />
            </button>
            <button
              type="button"
              title="Remove from this list"
              aria-label="Remove from this list"
              onClick={() => void recipients.removeShare(String(share.id))}
            >
              <Trash2 size={13} />
            </button>
          </span>
        </li>
      ))}
    </ul>
  );
}
