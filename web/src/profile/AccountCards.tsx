import { Award, LogOut } from "lucide-react";
import { useAccount } from "../session/AccountContext";
import { formatMonthYear } from "../store/dates";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { Card } from "./ProfileCard";
import { useProfileState } from "./useProfile";

export function MemberSinceCard() {
  const theme = useTheme();
  const { joinDate } = useProfileState();
  return (
    <Card>
      <div className="flex items-center gap-2 text-sm">
        <Award size={14} style={{ color: theme.accentSoft }} />
        Member since {formatMonthYear(joinDate)}
      </div>
    </Card>
  );
}

/** Who is signed in, and the sign-out. */
export function AccountCard() {
  const theme = useTheme();
  const { userEmail, signOut } = useAccount();
  return (
    <Card label="Account">
      <div className="flex items-center justify-between gap-3">
        <div className="min-w-0">
          <div className="text-xs" style={{ color: withAlpha(theme.text, 0.5) }}>
            Signed in as
          </div>
          <div className="text-sm truncate">{userEmail}</div>
        </div>
        <button
          type="button"
          onClick={() => void signOut()}
          className="shrink-0 flex items-center gap-1.5 px-3 py-2 text-[11px] uppercase tracking-widest rounded-sm"
          style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}
        >
          <LogOut size={12} /> Sign out
        </button>
      </div>
    </Card>
  );
}
