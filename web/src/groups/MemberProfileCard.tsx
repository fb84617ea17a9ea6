import { useState, type CSSProperties } from "react";
import { Award, Ban, Heart, UserPlus, X } from "lucide-react";
import { formatMonthYear } from "../store/dates";
import { Avatar } from "../profile/Avatar";
import { profileBackgroundPresets } from "../ui/constants";
import { dialogOverlay, fonts } from "../ui/looks";
import { cssUrl, safePicture } from "../backend/safeUrl";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { notifyInBackground, sendFriendRequest } from "./calls";
import { memberBadges, type GroupMemberStats } from "./records";

export interface MemberProfileCardProps {
  member: GroupMemberStats;
  onClose: () => void;
  cheer?: (userId: string) => void;
  cheeredIds: Record<string, true>;
  /** The signed-in user; their own card is told apart by it. */
  userId: string | null;
  onBlock?: (userId: string) => void;
}

const mono = { fontFamily: fonts.mono };

// A chosen preset wins over a photo; a photo from elsewhere is never drawn.
function bannerStyle(member: GroupMemberStats, theme: Theme): CSSProperties | null {
  const preset = member.profile_background_preset
    ? profileBackgroundPresets.find((p) => p.id === member.profile_background_preset)
    : undefined;
  if (preset) return { background: preset.css, backgroundSize: preset.size };
  const photo = safePicture(member.profile_background_url);
  if (!photo) return null;
  return {
    backgroundImage: `linear-gradient(to bottom, ${withAlpha(theme.bg, 0.1)}, ${withAlpha(theme.panel, 0.9)}), ${cssUrl(photo)}`,
    backgroundSize: "cover",
    backgroundPosition: "center",
  };
}

// The card a member's row opens: everything comes from the member's group_stats row.
export function MemberProfileCard({ member, onClose, cheer, cheeredIds, userId, onBlock }: MemberProfileCardProps) {
  const theme = useTheme();
  const own = member.user_id === userId;
  const cheered = !!cheeredIds[member.user_id];
  const badges = memberBadges(member);
  const banner = bannerStyle(member, theme);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center p-6" style={dialogOverlay} onClick={onClose}>
      <div
        role="dialog"
        aria-label="Member Profile"
        className="relative w-full max-w-[320px] rounded-sm overflow-hidden text-center pb-5"
        style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}`, color: theme.text }}
        onClick={(e) => e.stopPropagation()}
      >
        <button type="button" aria-label="Close" onClick={onClose} className="absolute top-2 right-2 z-10 p-1">
          <X size={14} color="#fff" />
        </button>
        {banner && <div data-banner="" className="w-full" style={{ height: 80, ...banner }} />}
        <div className="px-5 pt-5">
          <div className="text-[10px] uppercase tracking-widest font-mono mb-3" style={{ color: theme.accentSoft }}>
            Member Profile
          </div>
          <div className="flex justify-center mb-2">
            <Avatar
              avatarUrl={member.avatar_url}
              avatarChoice={member.avatar_choice}
              name={member.name}
              sizeClass="w-16 h-16"
            />
          </div>
          <div className="text-xl" style={{ fontFamily: fonts.heading }}>
            {member.name}
          </div>
          <div className="text-[11px] mt-1" style={{ opacity: 0.5 }}>
            {member.join_date ? `Member since ${formatMonthYear(member.join_date)}` : "\u00a0"}
          </div>
          <div className="text-[12px] mt-3" style={{ opacity: 0.55 }}>
            {member.completions_week ?? 0} this week
            {member.active_today ? " · active today" : ""}
            {" · "}
            {member.total_completed_ever ?? 0} tasks done total
          </div>
          <div className="flex flex-wrap justify-center gap-1.5 mt-3">
            {badges.length === 0 ? (
              <span className="text-[11px]" style={{ opacity: 0.4 }}>
                No badges shown
              </span>
            ) : (
              badges.map((b) => (
                <span
                  key={b.id}
                  className="inline-flex items-center gap-1 px-2 py-0.5 rounded-full text-[10px]"
                  style={{ background: withAlpha(theme.accent, 0.15), color: theme.accentSoft, ...mono }}
                >
                  <Award size={11} /> {b.label}
                </span>
              ))
            )}
          </div>
          {!own && <MemberActions member={member} cheer={cheer} cheered={cheered} onBlock={onBlock} />}
          <p className="text-[10px] mt-4" style={{ opacity: 0.35 }}>
            Age, pronouns, and personal details stay private from group members, unless you've chosen to make them
            public in Settings.
          </p>
        </div>
      </div>
    </div>
  );
}

// Cheer, befriend or block someone else.
function MemberActions({
  member,
  cheer,
  cheered,
  onBlock,
}: Pick<MemberProfileCardProps, "member" | "cheer" | "onBlock"> & { cheered: boolean }) {
  const theme = useTheme();
  const [requestSent, setRequestSent] = useState(false);

  const sendMemberFriendRequest = async () => {
    const { data, error } = await sendFriendRequest(member.user_id);
    if (error) {
      console.error("send friend request failed:", error);
      return;
    }
    setRequestSent(true);
    if (data)
      notifyInBackground(
        "/api/notify-friend-request",
        { requestId: data, kind: "requested" },
        "notify friend request failed:",
      );
  };

  const block = () => {
    const name = member.name || "this person";
    const question =
      `Block ${name}? They'll be removed from every group and shared list you're both in, and won't be able to reach you again. ` +
      "This is silent — they won't be told.";
    if (window.confirm(question)) onBlock?.(member.user_id);
  };

  return (
    <div className="flex flex-wrap justify-center gap-3 mt-4 text-[11px] uppercase tracking-widest" style={mono}>
      {cheer && (
        <button
          type="button"
          disabled={cheered}
          onClick={() => cheer(member.user_id)}
          className="inline-flex items-center gap-1"
          style={cheered ? { color: theme.accent, opacity: 1 } : { color: theme.accentSoft, opacity: 0.8 }}
        >
          <Heart size={13} /> {cheered ? "Cheered" : "Cheer"}
        </button>
      )}
      <button
        type="button"
        disabled={requestSent}
        onClick={sendMemberFriendRequest}
        className="inline-flex items-center gap-1"
        style={requestSent ? { color: theme.accent } : { color: theme.text }}
      >
        <UserPlus size={13} /> {requestSent ? "Request sent" : "Add friend"}
      </button>
      {onBlock && (
        <button type="button" onClick={block} className="inline-flex items-center gap-1" style={{ opacity: 0.35 }}>
          <Ban size={13} /> Block
        </button>
      )}
    </div>
  );
}
