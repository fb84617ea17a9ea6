import { errorColour } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { Card, Note } from "./SettingsCard";
import { useBlockedUsers } from "./useBlockedUsers";

const actionClass = "shrink-0 text-[11px] uppercase tracking-widest font-mono";

/** The people the user has blocked, each with Unblock; a failed read offers a retry. */
export function BlockedCard() {
  const theme = useTheme();
  const { blockedUsers, blockedLoaded, blockedFailed, retryBlocked, unblockUser } = useBlockedUsers();
  const quiet = (text: string) => (
    <p className="text-[12px]" style={{ color: withAlpha(theme.text, 0.4) }}>
      {text}
    </p>
  );

  return (
    <Card title="Blocked" theme={theme}>
      <Note theme={theme}>
        People you've blocked are removed from every group and shared list you're both in and can't reach you again,
        until you unblock them here.
      </Note>
      {!blockedLoaded ? (
        quiet("Loading…")
      ) : blockedFailed ? (
        <div className="flex items-center justify-between gap-4">
          <p className="text-[12px]" style={{ color: errorColour }}>
            Couldn't load — try again.
          </p>
          <button type="button" onClick={retryBlocked} className={actionClass} style={{ color: theme.accentSoft }}>
            Retry
          </button>
        </div>
      ) : blockedUsers.length === 0 ? (
        quiet("No one's blocked.")
      ) : (
        <ul className="space-y-2">
          {blockedUsers.map((row) => (
            <li key={row.user_id} className="flex items-center justify-between gap-4">
              <span className="text-[14px] min-w-0 truncate">{row.name}</span>
              <button
                type="button"
                onClick={() => unblockUser(row.user_id)}
                className={actionClass}
                style={{ color: theme.accentSoft }}
              >
                Unblock
              </button>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}
