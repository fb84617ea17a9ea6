import { errorColour, outlinedButton, primaryButton } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { filled, SectionCard } from "./SectionCard";
import type { PendingFriendInvite } from "./usePendingFriendInvite";

/** The question about an opened invite link, and what went wrong with it. */
export function FriendInviteBanner({ invite }: { invite: PendingFriendInvite }) {
  const theme = useTheme();
  return (
    <>
      {invite.pendingInvite && (
        <SectionCard accent label="Friend invite">
          <p className="text-sm">
            Send a friend request to <strong>{invite.pendingInvite.owner_name || "this person"}</strong>?
          </p>
          <div className="flex flex-wrap gap-2 mt-3">
            <button
              type="button"
              className={filled}
              style={primaryButton(theme)}
              onClick={() => void invite.redeemFriendInvite()}
            >
              Send request
            </button>
            <button type="button" className={filled} style={outlinedButton(theme)} onClick={invite.dismissFriendInvite}>
              Dismiss
            </button>
          </div>
        </SectionCard>
      )}
      {invite.inviteError && (
        <p role="alert" className="text-xs -mt-2" style={{ color: errorColour }}>
          {invite.inviteError}
        </p>
      )}
    </>
  );
}
