// The selected group's members, ranked by the week's figure: cheers for others, and for the owner
// the controls to hand the group over or remove someone.
import { Crown, Flame, Heart, Trash2, Users } from "lucide-react";
import { fonts } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { faint, GroupCard, MemberInitial } from "./GroupCard";
import { memberCountLabel, streakLine, type Group, type GroupMemberStats } from "./records";
import type { GroupMembers } from "./useGroupMembers";
import type { OwnOpenOffer } from "./useOwnershipOffers";

export interface MembersCardProps {
  group: Group;
  userId: string | null;
  members: GroupMembers;
  rankedMembers: GroupMemberStats[];
  streakMemberCount: number;
  isOwner: boolean;
  ownOffer: OwnOpenOffer;
  offerTargetName: string | null;
}

export function MembersCard(props: MembersCardProps) {
  const { group, members, ownOffer, streakMemberCount } = props;
  const theme = useTheme();
  const offer = ownOffer.outgoingOffer;
  return (
    <GroupCard label="Members">
      <div className="flex items-center justify-between mb-3">
        <div className="flex items-center gap-2">
          <Users size={16} />
          <span style={{ fontFamily: fonts.heading }}>{group.name}</span>
        </div>
        <span className="text-[11px]" style={{ ...faint(theme, 0.5), fontFamily: fonts.mono }}>
          {members.loaded && memberCountLabel(members.loaded.length)}
        </span>
      </div>
      {streakMemberCount > 0 && (
        <div className="flex items-center gap-1.5 text-[12px] mb-3" style={{ color: theme.accentSoft }}>
          <Flame size={13} /> {streakLine(streakMemberCount)}
        </div>
      )}
      <ul className="space-y-2">
        {props.rankedMembers.map((m) => (
          <MemberRow key={m.user_id} member={m} {...props} />
        ))}
      </ul>
      {offer && (
        <div className="flex items-center gap-3 mt-3 text-[12px]">
          <span style={faint(theme, 0.5)}>Ownership offer to {props.offerTargetName} pending acceptance.</span>
          <button type="button" style={{ color: theme.accentSoft }} onClick={() => ownOffer.cancel(offer.id)}>
            Cancel
          </button>
        </div>
      )}
    </GroupCard>
  );
}

function MemberRow({
  member: m,
  group,
  userId,
  members,
  isOwner,
  ownOffer,
}: MembersCardProps & { member: GroupMemberStats }) {
  const theme = useTheme();
  const self = m.user_id === userId;
  const cheered = !!members.cheeredIds[m.user_id];
  return (
    <li data-member={m.user_id} className="flex items-center gap-3">
      <button
        type="button"
        className="flex items-center gap-2 min-w-0 flex-1 text-left"
        onClick={() => members.setSelectedMember(m)}
      >
        <MemberInitial member={m} />
        <span className="truncate text-sm" style={{ opacity: 0.85 }}>
          {m.name}
        </span>
        {m.active_today && (
          <span
            className="text-[10px] uppercase font-mono tracking-widest shrink-0"
            style={{ color: theme.accentSoft }}
          >
            Active today
          </span>
        )}
      </button>
      <span className="text-[11px] shrink-0" style={{ ...faint(theme, 0.5), fontFamily: fonts.mono }}>
        {m.completions_week} this week
      </span>
      {!self && (
        <button
          type="button"
          disabled={cheered}
          onClick={() => members.cheerMember(m.user_id)}
          className="inline-flex items-center gap-1 text-[11px] uppercase tracking-widest shrink-0"
          style={{
            fontFamily: fonts.mono,
            ...(cheered ? { color: theme.accent, opacity: 1 } : { color: theme.accentSoft, opacity: 0.7 }),
          }}
        >
          <Heart size={12} /> {cheered ? "Cheered" : "Cheer"}
        </button>
      )}
      {isOwner && !self && !ownOffer.outgoingOffer && (
        <button
          type="button"
          title="Make owner"
          aria-label="Make owner"
          style={{ opacity: 0.35 }}
          onClick={() => {
            if (
              window.confirm(
                `Make ${m.name} the owner of ${group.name}? They'll need to accept before it takes effect.`,
              )
            )
              ownOffer.request(m.user_id);
          }}
        >
          <Crown size={14} />
        </button>
      )}
      {isOwner && !self && (
        <button
          type="button"
          title="Remove from group"
          aria-label="Remove from group"
          style={{ opacity: 0.35 }}
          onClick={() => {
            if (window.confirm(`Remove ${m.name} from ${group.name}?`)) members.removeMember(m.user_id);
          }}
        >
          <Trash2 size={14} />
        </button>
      )}
    </li>
  );
}
