import { Ban } from "lucide-react";
import { formatMonthYear } from "../store/dates";
import { Avatar } from "../profile/Avatar";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { defaultFriendsApi, type FriendsApi } from "./calls";
import { CardFrame } from "./CardFrame";
import { ProfileBanner } from "./ProfileBanner";
import type { Friend } from "./records";
import { useFriendProfile } from "./useProfileCards";

export interface FriendProfileCardProps {
  friend: Friend;
  onClose: () => void;
  onBlock?: (friendId: string) => void;
  api?: FriendsApi;
}

export function FriendProfileCard({ friend, onClose, onBlock, api = defaultFriendsApi() }: FriendProfileCardProps) {
  const theme = useTheme();
  const friendId = friend.friend_id;
  const profileRow = useFriendProfile(api, friendId);

  const nickname = friend.nickname || "";
  return (
    <CardFrame label="Friend" onClose={onClose}>
      <ProfileBanner preset={profileRow?.profile_background_preset} url={profileRow?.profile_background_url} />
      <div className="px-6 pt-6 pb-5 flex flex-col items-center gap-2">
        <div className="text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          Friend
        </div>
        <Avatar
          avatarUrl={profileRow?.avatar_url}
          avatarChoice={profileRow?.avatar_choice}
          name={nickname || friend.name}
          sizeClass="w-16 h-16 text-2xl"
        />
        <div className="text-[18px] max-w-full truncate" style={{ fontFamily: fonts.heading }}>
          {nickname || profileRow?.name || friend.name}
        </div>
        <div className="text-xs font-mono" style={{ color: withAlpha(theme.text, 0.45), whiteSpace: "pre" }}>
          {profileRow?.join_date ? `Member since ${formatMonthYear(profileRow.join_date)}` : " "}
        </div>
        {onBlock && (
          <button
            type="button"
            onClick={() => onBlock(friendId)}
            className="mt-1 flex items-center gap-1.5 text-[10px] uppercase tracking-widest font-mono"
            style={{ color: withAlpha(theme.text, 0.35) }}
          >
            <Ban size={12} />
            Block
          </button>
        )}
        <p className="text-[10px] mt-2" style={{ color: withAlpha(theme.text, 0.35) }}>
          Age, pronouns, and personal details stay private here, unless you've chosen to make them public in Settings.
        </p>
      </div>
    </CardFrame>
  );
}
