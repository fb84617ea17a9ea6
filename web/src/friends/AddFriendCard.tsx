import { primaryButton, textInput } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import type { OutgoingRequest } from "./records";
import { eyebrow, filled, mutedText, SectionCard } from "./SectionCard";
import type { FriendInviteLink } from "./useFriendInviteLink";

/** The user's invite link to hand out, and the requests they sent that wait for an answer. */
export function AddFriendCard({
  link,
  outgoingRequests,
}: {
  link: FriendInviteLink;
  outgoingRequests: readonly OutgoingRequest[];
}) {
  const theme = useTheme();
  const muted = (alpha: number) => mutedText(theme.text, alpha);
  return (
    <SectionCard label="Add A Friend">
      <div className={eyebrow} style={{ color: theme.accentSoft }}>
        Add A Friend
      </div>
      <p className="text-xs mt-2" style={muted(0.5)}>
        Share a link — whoever opens it can send you a friend request. You still have to accept it.
      </p>
      <div className="mt-3">
        {link.inviteLink === "" ? (
          <button
            type="button"
            className={filled}
            style={primaryButton(theme)}
            onClick={() => void link.createFriendInvite()}
          >
            Create invite link
          </button>
        ) : (
          <div className="flex gap-2">
            <input
              type="text"
              readOnly
              value={link.inviteLink}
              aria-label="Invite link"
              className="flex-1 min-w-0 px-3 py-2 rounded-sm text-xs font-mono outline-none"
              style={textInput(theme)}
            />
            <button
              type="button"
              className={filled}
              style={primaryButton(theme)}
              onClick={() => void link.copyFriendInvite()}
            >
              {link.inviteCopied ? "Copied" : "Copy"}
            </button>
          </div>
        )}
      </div>
      {outgoingRequests.length > 0 && (
        <p className="text-xs mt-3" style={muted(0.4)}>
          Pending: {outgoingRequests.map((r) => r.name).join(", ")}
        </p>
      )}
    </SectionCard>
  );
}
