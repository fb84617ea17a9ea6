// The banner of a list invite the user arrived with, and the message of a bad link or failed accept.
import { errorColour, fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { useListInvite } from "./useListInvite";

export function ListInviteBanner() {
  const theme = useTheme();
  const { invite, message, accepting, accept, decline } = useListInvite();
  return (
    <>
      {invite && (
        <div
          className="rounded-sm p-4 space-y-3"
          role="region"
          aria-label="List invite"
          style={{ border: `1px solid ${withAlpha(theme.accent, 0.4)}`, background: theme.panel2 }}
        >
          <p className="text-sm">
            <span style={{ color: theme.accentSoft }}>{invite.owner_name || "Someone"}</span>
            {" invited you to "}
            {invite.permission === "edit" ? "edit" : "check off items on"}
            {" their "}
            <span style={{ color: theme.accentSoft }}>{invite.list_name}</span>
            {" list."}
          </p>
          <div className="flex gap-2">
            <button
              type="button"
              disabled={accepting}
              onClick={() => void accept()}
              className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm disabled:opacity-50"
              style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
            >
              Accept
            </button>
            <button
              type="button"
              onClick={decline}
              className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm"
              style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, fontFamily: fonts.mono }}
            >
              Decline
            </button>
          </div>
        </div>
      )}
      {message && (
        <p className="text-xs" role="alert" style={{ color: errorColour }}>
          {message}
        </p>
      )}
    </>
  );
}
