import { Chip } from "../ui/atoms";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import type { ListInviteLink } from "./useListInviteLink";

/** The permission of the next link, and the link once made, to copy. */
export function ListInviteLinkControls({ invite }: { invite: ListInviteLink }) {
  const theme = useTheme();
  const accentButton = { background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono };
  return (
    <>
      <div className="flex gap-2">
        <Chip active={invite.invitePermission === "view"} onClick={() => invite.setInvitePermission("view")}>
          Can check off
        </Chip>
        <Chip active={invite.invitePermission === "edit"} onClick={() => invite.setInvitePermission("edit")}>
          Can edit
        </Chip>
      </div>
      {invite.link ? (
        <div className="flex gap-2">
          <input
            readOnly
            value={invite.link}
            aria-label="Invite link"
            className="flex-1 min-w-0 px-2 py-1.5 rounded-sm text-xs"
            style={{ background: "transparent", border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text }}
          />
          <button
            type="button"
            onClick={() => void invite.copyListInviteLink()}
            className="px-3 py-1.5 text-[11px] uppercase tracking-widest rounded-sm"
            style={accentButton}
          >
            {invite.copied ? "Copied" : "Copy"}
          </button>
        </div>
      ) : (
        <button
          type="button"
          onClick={() => void invite.createListInviteLink()}
          className="w-full px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm"
          style={accentButton}
        >
          Create invite link
        </button>
      )}
    </>
  );
}
