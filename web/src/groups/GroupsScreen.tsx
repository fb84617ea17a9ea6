import { type CSSProperties, type FormEvent, type ReactNode } from "react";
import { Calendar, Crown, Flame, Heart, Plus, Sparkles, Trash2, Trophy, Users } from "lucide-react";
import { formatShortDate } from "../store/dates";
import type { GroupsScreenProps } from "../shell/screens";
import { card, errorColour, fonts, outlinedButton, primaryButton, textInput } from "../ui/looks";
import { maxLengths } from "../ui/bounds";
import { safePicture } from "../ui/safeUrl";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { MemberProfileCard } from "./MemberProfileCard";
import { memberCountLabel, streakLine, type GroupMemberStats } from "./records";
import { useGroupsScreen } from "./useGroupsScreen";

const caption = "text-[10px] uppercase tracking-widest font-mono";
const buttonClass = "uppercase tracking-widest text-[11px] rounded-sm px-4 py-2 disabled:opacity-50";

function Card({ theme, label, children, style }: { theme: Theme; label: string; children: ReactNode; style?: CSSProperties }) {
  return (
    <section aria-label={label} className="rounded-sm p-5" style={{ ...card(theme), ...style }}>
      {children}
    </section>
  );
}

const submit = (run: () => void) => (e: FormEvent) => {
  e.preventDefault();
  run();
};

// A name or code to enter, with its error and Cancel: starting a group and joining one.
function OneFieldForm(props: {
  theme: Theme;
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  error: string | null | undefined;
  submitLabel: string;
  submitStyle: CSSProperties;
  onSubmit: () => void;
  onCancel: () => void;
  maxLength?: number;
}) {
  const { theme } = props;
  return (
    <form className="space-y-2" onSubmit={submit(props.onSubmit)}>
      <input
        autoFocus
        aria-label={props.label}
        placeholder={props.placeholder}
        value={props.value}
        maxLength={props.maxLength}
        onChange={(e) => props.onChange(e.target.value)}
        className="w-full rounded-sm px-3 py-2 text-sm"
        style={textInput(theme)}
      />
      {props.error && (
        <p className="text-[12px]" style={{ color: errorColour }}>
          {props.error}
        </p>
      )}
      <div className="flex gap-2">
        <button type="submit" className={buttonClass} style={props.submitStyle}>
          {props.submitLabel}
        </button>
        <button type="button" className={buttonClass} style={outlinedButton(theme)} onClick={props.onCancel}>
          Cancel
        </button>
      </div>
    </form>
  );
}

function Initial({ member, theme }: { member: GroupMemberStats; theme: Theme }) {
  const photo = safePicture(member.avatar_url);
  return (
    <div
      className="w-7 h-7 rounded-full shrink-0 overflow-hidden flex items-center justify-center text-[13px]"
      style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.heading }}
    >
      {photo ? <img src={photo} alt="" className="w-full h-full object-cover" /> : (member.name?.[0] ?? "?").toUpperCase()}
    </div>
  );
}

export function GroupsScreen(props: GroupsScreenProps) {
  const theme = useTheme();
  const s = useGroupsScreen(props);
  const group = s.selectedGroup;
  const faint = (o: number): CSSProperties => ({ color: withAlpha(theme.text, o) });

  return (
    <div className="p-6 md:p-10 max-w-3xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <header>
        <div className={caption} style={{ color: theme.accentSoft }}>
          Do It Together
        </div>
        <h1 className="text-3xl mt-1" style={{ fontFamily: fonts.heading }}>
          Groups
        </h1>
        <p className="text-sm mt-2" style={faint(0.55)}>
          Shared lists for family and friends — a household running on the same page, and separate friend circles too. Cheer each
          other on, see who's showing up this week. Everyone's own tasks stay private; only these numbers are shared.
        </p>
      </header>

      {s.incomingOffers.map((offer) => (
        <Card key={offer.id} theme={theme} label="Ownership offer" style={{ border: `1px solid ${withAlpha(theme.accent, 0.4)}` }}>
          <div className="flex items-center justify-between gap-3 flex-wrap">
            <p className="text-sm">
              You've been offered ownership of <strong>{offer.groups?.name || "a group"}</strong>.
            </p>
            <div className="flex gap-2">
              <button type="button" className={buttonClass} style={outlinedButton(theme)} onClick={() => s.respondOwnershipTransfer(offer.id, false)}>
                Decline
              </button>
              <button type="button" className={buttonClass} style={primaryButton(theme)} onClick={() => s.respondOwnershipTransfer(offer.id, true)}>
                Accept
              </button>
            </div>
          </div>
        </Card>
      ))}

      {s.loading ? (
        <p className="text-sm" style={faint(0.4)}>
          Loading…
        </p>
      ) : s.groupsUnread ? (
        <div className="flex items-center gap-3">
          <p role="alert" className="text-sm" style={{ color: errorColour }}>
            Your groups could not be loaded.
          </p>
          <button type="button" className={buttonClass} style={outlinedButton(theme)} onClick={s.reload}>
            Retry
          </button>
        </div>
      ) : (
        <>
          {s.myGroups.length > 0 && (
            <div className="flex flex-wrap gap-2" role="group" aria-label="Your groups">
              {s.myGroups.map((g) => {
                const on = g.id === group?.id;
                return (
                  <button
                    key={g.id}
                    type="button"
                    aria-pressed={on}
                    onClick={() => s.selectGroup(g.id)}
                    className="px-4 py-1.5 rounded-full text-[12px]"
                    style={
                      on
                        ? { background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }
                        : { border: `1px solid ${withAlpha(theme.text, 0.2)}`, color: withAlpha(theme.text, 0.7), fontFamily: fonts.mono }
                    }
                  >
                    {g.name}
                  </button>
                );
              })}
            </div>
          )}

          {group ? (
            <>
              <Card theme={theme} label="Nickname">
                <div className={caption} style={{ color: theme.accentSoft }}>
                  Your Name In {group.name}
                </div>
                <p className="text-[12px] mt-2 mb-3" style={faint(0.5)}>
                  What people see next to your stats in this group — "Mommy," "Big Sister," whatever fits. Only affects {group.name};
                  other groups keep their own nickname.
                </p>
                <input
                  aria-label="Your name in this group"
                  value={s.nicknameDraft}
                  maxLength={maxLengths.groupNickname}
                  onChange={(e) => s.setNicknameDraft(e.target.value)}
                  placeholder="e.g. Mommy"
                  className="w-full rounded-sm px-3 py-2 text-sm"
                  style={textInput(theme)}
                />
                {s.nicknameError && (
                  <p role="alert" className="text-[12px] mt-2" style={{ color: errorColour }}>
                    {s.nicknameError}
                  </p>
                )}
              </Card>

              <Card theme={theme} label="Members">
                <div className="flex items-center justify-between mb-3">
                  <div className="flex items-center gap-2">
                    <Users size={16} />
                    <span style={{ fontFamily: fonts.heading }}>{group.name}</span>
                  </div>
                  <span className="text-[11px]" style={{ ...faint(0.5), fontFamily: fonts.mono }}>
                    {memberCountLabel(s.members.length)}
                  </span>
                </div>
                {s.streakMemberCount > 0 && (
                  <div className="flex items-center gap-1.5 text-[12px] mb-3" style={{ color: theme.accentSoft }}>
                    <Flame size={13} /> {streakLine(s.streakMemberCount)}
                  </div>
                )}
                <ul className="space-y-2">
                  {s.rankedMembers.map((m) => {
                    const self = m.user_id === s.userId;
                    const cheered = !!s.cheeredIds[m.user_id];
                    return (
                      <li key={m.user_id} data-member={m.user_id} className="flex items-center gap-3">
                        <button type="button" className="flex items-center gap-2 min-w-0 flex-1 text-left" onClick={() => s.setSelectedMember(m)}>
                          <Initial member={m} theme={theme} />
                          <span className="truncate text-sm" style={{ opacity: 0.85 }}>
                            {m.name}
                          </span>
                          {m.active_today && (
                            <span className="text-[10px] uppercase font-mono tracking-widest shrink-0" style={{ color: theme.accentSoft }}>
                              Active today
                            </span>
                          )}
                        </button>
                        <span className="text-[11px] shrink-0" style={{ ...faint(0.5), fontFamily: fonts.mono }}>
                          {m.completions_week} this week
                        </span>
                        {!self && (
                          <button
                            type="button"
                            disabled={cheered}
                            onClick={() => s.cheerMember(m.user_id)}
                            className="inline-flex items-center gap-1 text-[11px] uppercase tracking-widest shrink-0"
                            style={{ fontFamily: fonts.mono, ...(cheered ? { color: theme.accent, opacity: 1 } : { color: theme.accentSoft, opacity: 0.7 }) }}
                          >
                            <Heart size={12} /> {cheered ? "Cheered" : "Cheer"}
                          </button>
                        )}
                        {s.isOwner && !self && !s.outgoingOffer && (
                          <button
                            type="button"
                            title="Make owner"
                            aria-label="Make owner"
                            style={{ opacity: 0.35 }}
                            onClick={() => {
                              if (window.confirm(`Make ${m.name} the owner of ${group.name}? They'll need to accept before it takes effect.`))
                                s.requestOwnershipTransfer(m.user_id);
                            }}
                          >
                            <Crown size={14} />
                          </button>
                        )}
                        {s.isOwner && !self && (
                          <button
                            type="button"
                            title="Remove from group"
                            aria-label="Remove from group"
                            style={{ opacity: 0.35 }}
                            onClick={() => {
                              if (window.confirm(`Remove ${m.name} from ${group.name}?`)) s.removeMember(m.user_id);
                            }}
                          >
                            <Trash2 size={14} />
                          </button>
                        )}
                      </li>
                    );
                  })}
                </ul>
                {s.outgoingOffer && (
                  <div className="flex items-center gap-3 mt-3 text-[12px]">
                    <span style={faint(0.5)}>Ownership offer to {s.offerTargetName} pending acceptance.</span>
                    <button type="button" style={{ color: theme.accentSoft }} onClick={() => s.cancelOwnershipTransfer(s.outgoingOffer!.id)}>
                      Cancel
                    </button>
                  </div>
                )}
              </Card>

              <Card theme={theme} label="Calendar">
                <div className="flex items-center gap-2 mb-3">
                  <Calendar size={16} />
                  <span style={{ fontFamily: fonts.heading }}>{group.name}'s Calendar</span>
                </div>
                {s.groupEvents.length === 0 && (
                  <p className="text-[12px]" style={faint(0.4)}>
                    No shared events yet.
                  </p>
                )}
                <ul className="space-y-2">
                  {s.groupEvents.map((ev) => {
                    const [month, day] = formatShortDate(ev.date).split(" ");
                    return (
                      <li key={ev.id} data-event={ev.id} className="flex items-center gap-3">
                        <div className="rounded-sm text-center py-1 shrink-0" style={{ width: 44, background: theme.panel2 }}>
                          <div className="text-[9px] uppercase font-mono" style={{ color: theme.accentSoft }}>
                            {month}
                          </div>
                          <div style={{ fontFamily: fonts.heading }}>{day}</div>
                        </div>
                        <span className="truncate text-sm flex-1" style={{ opacity: 0.85 }}>
                          {ev.name}
                        </span>
                        {ev.created_by === s.userId && (
                          <button type="button" aria-label="Delete event" style={{ opacity: 0.35 }} onClick={() => s.deleteGroupEvent(ev.id)}>
                            <Trash2 size={14} />
                          </button>
                        )}
                      </li>
                    );
                  })}
                </ul>
                {s.showEventForm ? (
                  <form className="flex flex-wrap gap-2 mt-3" onSubmit={submit(s.addGroupEvent)}>
                    <input
                      autoFocus
                      aria-label="Event name"
                      placeholder="Event name"
                      value={s.eventName}
                      maxLength={maxLengths.groupEventName}
                      onChange={(e) => s.setEventName(e.target.value)}
                      className="flex-1 min-w-[10rem] rounded-sm px-3 py-2 text-sm"
                      style={textInput(theme)}
                    />
                    <input
                      type="date"
                      aria-label="Event date"
                      value={s.eventDate}
                      onChange={(e) => s.setEventDate(e.target.value)}
                      className="rounded-sm px-3 py-2 text-sm"
                      style={textInput(theme)}
                    />
                    <button type="submit" className={buttonClass} style={primaryButton(theme)}>
                      Add
                    </button>
                  </form>
                ) : (
                  <button
                    type="button"
                    className="inline-flex items-center gap-1 mt-3 text-[11px] uppercase tracking-widest font-mono"
                    style={{ color: theme.accent }}
                    onClick={() => s.setShowEventForm(true)}
                  >
                    <Plus size={12} /> Add event — notifies the group
                  </button>
                )}
              </Card>

              <Card theme={theme} label="Invite someone">
                <div className={caption} style={{ color: theme.accentSoft }}>
                  Invite Someone
                </div>
                <p className="text-[12px] mt-2 mb-3" style={faint(0.5)}>
                  Share a link — anyone who opens it can join {group.name}, whether or not they have an account yet. Phone/text invites
                  are still on the roadmap; this works today.
                </p>
                {s.groupInviteLink ? (
                  <>
                    <div className="flex gap-2">
                      <input
                        readOnly
                        aria-label="Invite link"
                        value={s.groupInviteLink}
                        className="flex-1 rounded-sm px-3 py-2 text-[12px] font-mono"
                        style={textInput(theme)}
                      />
                      <button type="button" className={buttonClass} style={primaryButton(theme)} onClick={s.copyGroupInviteLink}>
                        {s.linkCopied ? "Copied" : "Copy"}
                      </button>
                    </div>
                    <div className={`${caption} mt-4 mb-2`} style={{ color: theme.accentSoft }}>
                      Or Email It
                    </div>
                    <form className="flex gap-2" onSubmit={submit(s.emailGroupInvite)}>
                      <input
                        type="email"
                        aria-label="Invite by e-mail"
                        placeholder="name@example.com"
                        value={s.inviteEmail}
                        onChange={(e) => s.setInviteEmail(e.target.value)}
                        className="flex-1 rounded-sm px-3 py-2 text-sm"
                        style={textInput(theme)}
                      />
                      <button type="submit" disabled={s.emailStatus === "sending"} className={buttonClass} style={outlinedButton(theme)}>
                        {s.emailStatus === "sending" ? "Sending…" : "Send"}
                      </button>
                    </form>
                    {s.emailStatus === "sent" && (
                      <p className="text-[12px] mt-2" style={{ color: theme.accentSoft }}>
                        Invite sent.
                      </p>
                    )}
                    {s.emailStatus === "error" && (
                      <p className="text-[12px] mt-2" style={{ color: errorColour }}>
                        Couldn't send that — try again.
                      </p>
                    )}
                  </>
                ) : (
                  <button type="button" className={buttonClass} style={primaryButton(theme)} onClick={s.createGroupInviteLink}>
                    Create invite link
                  </button>
                )}
              </Card>

              <button type="button" className="text-[12px]" style={faint(0.4)} onClick={() => s.leaveGroup(group.id)}>
                Leave {group.name}
              </button>
            </>
          ) : (
            <section aria-label="Example group" className="rounded-sm p-5" style={{ background: theme.bg, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}>
              <div className="flex items-center gap-2 text-[12px] mb-3" style={faint(0.5)}>
                <Sparkles size={13} /> Example — here's what a group looks like once you're in one.
              </div>
              <div className="rounded-sm p-4" style={card(theme)}>
                <div className="flex items-center gap-2 mb-3">
                  <Trophy size={16} />
                  <span style={{ fontFamily: fonts.heading }}>The Household</span>
                </div>
                <ul className="space-y-2">
                  {s.rankedMembers.map((m) => (
                    <li key={m.user_id} className="flex items-center gap-3">
                      <Initial member={m} theme={theme} />
                      <span className="flex-1 text-sm" style={{ opacity: 0.75 }}>
                        {m.name}
                      </span>
                      <span className="text-[11px]" style={{ ...faint(0.5), fontFamily: fonts.mono }}>
                        {m.completions_week} this week
                      </span>
                    </li>
                  ))}
                </ul>
              </div>
            </section>
          )}

          <div className="grid gap-5 md:grid-cols-2">
            <Card theme={theme} label="Start a group">
              <div className={`${caption} mb-3`} style={{ color: theme.accentSoft }}>
                {s.myGroups.length === 0 ? "Start a Group" : "Start Another Group"}
              </div>
              {s.showCreate ? (
                <OneFieldForm
                  theme={theme}
                  label="Group name"
                  placeholder="e.g. The Household"
                  value={s.newGroupName}
                  onChange={s.setNewGroupName}
                  error={s.createError}
                  submitLabel="Create"
                  submitStyle={primaryButton(theme)}
                  onSubmit={s.createGroup}
                  onCancel={() => s.setShowCreate(false)}
                  maxLength={maxLengths.groupName}
                />
              ) : (
                <button type="button" className={`${buttonClass} w-full`} style={primaryButton(theme)} onClick={() => s.setShowCreate(true)}>
                  Create a group
                </button>
              )}
            </Card>
            <Card theme={theme} label="Have an invite">
              <div className={`${caption} mb-3`} style={{ color: theme.accentSoft }}>
                Have an Invite?
              </div>
              {s.incomingInvite && (
                <p className="text-sm mb-2">
                  You've been invited to join <span style={{ color: theme.accentSoft }}>{s.incomingInvite.group_name}</span>.
                </p>
              )}
              {s.showJoin ? (
                <OneFieldForm
                  theme={theme}
                  label="Invite code"
                  placeholder="Paste invite code or link"
                  value={s.joinCode}
                  onChange={s.setJoinCode}
                  error={s.joinError}
                  submitLabel="Join group"
                  submitStyle={outlinedButton(theme)}
                  onSubmit={s.joinGroup}
                  onCancel={() => s.setShowJoin(false)}
                />
              ) : (
                <button type="button" className={`${buttonClass} w-full`} style={outlinedButton(theme)} onClick={() => s.setShowJoin(true)}>
                  Join with a code
                </button>
              )}
            </Card>
          </div>
        </>
      )}

      {s.selectedMember && (
        <MemberProfileCard
          member={s.selectedMember}
          onClose={() => s.setSelectedMember(null)}
          cheer={s.cheerMember}
          cheeredIds={s.cheeredIds}
          selfId={s.userId}
          onBlock={s.blockMember}
        />
      )}
    </div>
  );
}
