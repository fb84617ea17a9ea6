// Groups: shared figures for family and friend circles. Each section shows one concern of
// useGroupsScreen; the member card opens over them.
import { errorColour, fonts, outlinedButton } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { CalendarCard } from "./CalendarCard";
import { ExampleGroup } from "./ExampleGroup";
import { buttonClass, caption, faint } from "./GroupCard";
import { GroupList } from "./GroupList";
import { InviteCard } from "./InviteCard";
import { MemberProfileCard } from "./MemberProfileCard";
import { MembersCard } from "./MembersCard";
import { NicknameCard } from "./NicknameCard";
import { OffersToMe } from "./OffersToMe";
import { StartOrJoin } from "./StartOrJoin";
import { useGroupsScreen, type GroupsScreenState } from "./useGroupsScreen";

export function GroupsScreen() {
  const theme = useTheme();
  const s = useGroupsScreen();
  const { members } = s;
  return (
    <div className="p-6 md:p-10 max-w-3xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <GroupsHeader />
      <OffersToMe offers={s.offersToMe} />
      <GroupsBody s={s} />
      {members.selectedMember && (
        <MemberProfileCard
          member={members.selectedMember}
          onClose={() => members.setSelectedMember(null)}
          cheer={members.cheerMember}
          cheeredIds={members.cheeredIds}
          userId={s.userId}
          onBlock={members.blockMember}
        />
      )}
    </div>
  );
}

function GroupsHeader() {
  const theme = useTheme();
  return (
    <header>
      <div className={caption} style={{ color: theme.accentSoft }}>
        Do It Together
      </div>
      <h1 className="text-3xl mt-1" style={{ fontFamily: fonts.heading }}>
        Groups
      </h1>
      <p className="text-sm mt-2" style={faint(theme, 0.55)}>
        Shared lists for family and friends — a household running on the same page, and separate friend circles too.
        Cheer each other on, see who's showing up this week. Everyone's own tasks stay private; only these numbers are
        shared.
      </p>
    </header>
  );
}

function GroupsBody({ s }: { s: GroupsScreenState }) {
  const theme = useTheme();
  const group = s.selectedGroup;
  if (s.groups.loading)
    return (
      <p className="text-sm" style={faint(theme, 0.4)}>
        Loading…
      </p>
    );
  if (s.groups.groupsUnread)
    return (
      <div className="flex items-center gap-3">
        <p role="alert" className="text-sm" style={{ color: errorColour }}>
          Your groups could not be loaded.
        </p>
        <button type="button" className={buttonClass} style={outlinedButton(theme)} onClick={s.reload}>
          Retry
        </button>
      </div>
    );
  return (
    <>
      <GroupList groups={s.groups.myGroups} selectedId={group?.id} select={s.selectGroup} />
      {group ? (
        <>
          <NicknameCard group={group} nickname={s.nickname} />
          <MembersCard
            group={group}
            userId={s.userId}
            members={s.members}
            rankedMembers={s.rankedMembers}
            streakMemberCount={s.streakMemberCount}
            isOwner={s.isOwner}
            ownOffer={s.ownOffer}
            offerTargetName={s.offerTargetName}
          />
          <CalendarCard group={group} userId={s.userId} events={s.events} />
          <InviteCard group={group} invite={s.invite} />
          <button
            type="button"
            className="text-[12px]"
            style={faint(theme, 0.4)}
            onClick={() => s.leaveGroup(group.id)}
          >
            Leave {group.name}
          </button>
        </>
      ) : (
        <ExampleGroup members={s.rankedMembers} />
      )}
      <StartOrJoin hasGroups={s.groups.myGroups.length > 0} create={s.create} join={s.join} />
    </>
  );
}
