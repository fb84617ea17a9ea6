import { Globe, UserCheck, UserPlus } from "lucide-react";
import { formatMonthYear } from "../store/dates";
import type { PublicListRef } from "../sharing/records";
import { Avatar } from "../profile/Avatar";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { defaultFriendsApi, type FriendsApi } from "./calls";
import { CardFrame } from "./CardFrame";
import { detailsLine, taglineOf } from "./profileDetails";
import { ProfileBanner } from "./ProfileBanner";
import { eyebrow } from "./SectionCard";
import { usePublicProfile } from "./useProfileCards";

export interface PublicProfileCardProps {
  userId: string;
  onClose: () => void;
  openPublicList?: (list: PublicListRef) => void;
  /** The person is a friend already: there is no request to send. */
  isFriend?: boolean;
  api?: FriendsApi;
}

export function PublicProfileCard({
  userId,
  onClose,
  openPublicList,
  isFriend = false,
  api = defaultFriendsApi(),
}: PublicProfileCardProps) {
  const theme = useTheme();
  const { profileRow, profileLoaded, requestSent, publicListRows, sendFriendRequest } = usePublicProfile(api, userId);

  if (profileLoaded && !profileRow) {
    return (
      <CardFrame label="Public profile" onClose={onClose}>
        <p className="px-6 py-10 text-sm" style={{ color: withAlpha(theme.text, 0.5) }}>
          This profile isn't available anymore.
        </p>
      </CardFrame>
    );
  }

  const row = profileRow;
  const tagline = taglineOf(row);
  const details = detailsLine(row);
  return (
    <CardFrame label="Public profile" onClose={onClose}>
      <ProfileBanner preset={row?.profile_background_preset} url={row?.profile_background_url} />
      <div className="px-6 pt-6 pb-5 flex flex-col items-center gap-2">
        <div className={eyebrow} style={{ color: theme.accentSoft }}>
          Public Profile
        </div>
        <Avatar
          avatarUrl={row?.avatar_url}
          avatarChoice={row?.avatar_choice}
          name={row?.name ?? ""}
          sizeClass="w-16 h-16 text-2xl"
        />
        <div className="text-[18px] max-w-full truncate" style={{ fontFamily: fonts.heading }}>
          {row?.name || "…"}
        </div>
        {row?.username && (
          <div className="text-xs font-mono" style={{ color: theme.accentSoft }}>
            @{row.username}
          </div>
        )}
        <div className="text-xs font-mono" style={{ color: withAlpha(theme.text, 0.45), whiteSpace: "pre" }}>
          {row?.join_date ? `Member since ${formatMonthYear(row.join_date)}` : " "}
        </div>
        {(tagline || details) && (
          <div data-profile-about="" className="flex flex-col gap-1">
            {tagline && (
              <p className="text-sm italic" style={{ color: withAlpha(theme.text, 0.7) }}>
                "{tagline}"
              </p>
            )}
            {details && (
              <p className="text-xs" style={{ color: withAlpha(theme.text, 0.5) }}>
                {details}
              </p>
            )}
          </div>
        )}
        {isFriend ? (
          <div
            className="mt-1 flex items-center gap-1.5 text-[11px] uppercase tracking-widest font-mono"
            style={{ color: theme.accent }}
          >
            <UserCheck size={13} />
            Friends
          </div>
        ) : (
          <button
            type="button"
            onClick={() => void sendFriendRequest()}
            disabled={requestSent}
            className="mt-1 flex items-center gap-1.5 text-[11px] uppercase tracking-widest font-mono"
            style={{ color: requestSent ? theme.accent : withAlpha(theme.accentSoft, 0.8) }}
          >
            <UserPlus size={13} />
            {requestSent ? "Request sent" : "Add friend"}
          </button>
        )}
        {publicListRows.length > 0 && (
          <div
            className="w-full mt-2 pt-3 flex flex-col gap-1"
            style={{ borderTop: `1px solid ${withAlpha(theme.text, 0.1)}` }}
          >
            <div className={`${eyebrow} text-center mb-1`} style={{ color: theme.accentSoft }}>
              Public Lists
            </div>
            {publicListRows.map((list) => (
              <button
                key={`${list.list_type}:${list.list_key}`}
                type="button"
                onClick={() =>
                  openPublicList?.({
                    owner_id: userId,
                    owner_name: row?.name ?? "",
                    list_type: list.list_type,
                    list_key: list.list_key,
                    list_name: list.list_name,
                  })
                }
                className="flex items-center gap-2 text-left px-2 py-1.5 rounded-sm min-w-0"
              >
                <Globe size={14} style={{ color: theme.accent }} className="shrink-0" />
                <span className="text-sm truncate">{list.list_name}</span>
              </button>
            ))}
          </div>
        )}
        <p className="text-[10px] mt-2" style={{ color: withAlpha(theme.text, 0.35) }}>
          Only what they've chosen to make public is shown here.
        </p>
      </div>
    </CardFrame>
  );
}
