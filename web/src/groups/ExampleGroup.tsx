// What a group looks like, shown until the user is in one.
import { Sparkles, Trophy } from "lucide-react";
import { card, fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { faint, MemberInitial } from "./GroupCard";
import type { GroupMemberStats } from "./records";

export function ExampleGroup({ members }: { members: GroupMemberStats[] }) {
  const theme = useTheme();
  return (
    <section
      aria-label="Example group"
      className="rounded-sm p-5"
      style={{ background: theme.bg, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <div className="flex items-center gap-2 text-[12px] mb-3" style={faint(theme, 0.5)}>
        <Sparkles size={13} /> Example — here's what a group looks like once you're in one.
      </div>
      <div className="rounded-sm p-4" style={card(theme)}>
        <div className="flex items-center gap-2 mb-3">
          <Trophy size={16} />
          <span style={{ fontFamily: fonts.heading }}>The Household</span>
        </div>
        <ul className="space-y-2">
          {members.map((m) => (
            <li key={m.user_id} className="flex items-center gap-3">
              <MemberInitial member={m} />
              <span className="flex-1 text-sm" style={{ opacity: 0.75 }}>
                {m.name}
              </span>
              <span className="text-[11px]" style={{ ...faint(theme, 0.5), fontFamily: fonts.mono }}>
                {m.completions_week} this week
              </span>
            </li>
          ))}
        </ul>
      </div>
    </section>
  );
}
