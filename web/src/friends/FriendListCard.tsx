import { Trash2, UserPlus } from "lucide-react";
import { fonts, textInput } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { PersonCircle } from "./PersonCircle";
import { friendDisplayName, type Friend } from "./records";
import { mutedText, SectionCard } from "./SectionCard";
import type { Nicknames } from "./useNicknames";

export interface FriendListCardProps {
  loading: boolean;
  friendList: readonly Friend[];
  nicknames: Nicknames;
  openFriend: (friend: Friend) => void;
  removeFriend: (friendId: string) => Promise<void>;
}

/** The user's friends, counted, each with a nickname field and a remove button. */
export function FriendListCard({ loading, friendList, nicknames, openFriend, removeFriend }: FriendListCardProps) {
  const theme = useTheme();
  const muted = (alpha: number) => mutedText(theme.text, alpha);
  return (
    <SectionCard label="Your Friends">
      <div className="flex items-center gap-2">
        <UserPlus size={14} style={{ color: theme.accent }} />
        <h2 className="text-lg" style={{ fontFamily: fonts.heading }}>
          Your Friends
        </h2>
        <span data-friend-count="" className="ml-auto text-[10px] font-mono" style={muted(0.4)}>
          {friendList.length}
        </span>
      </div>
      <div className="mt-3">
        {loading ? (
          <p className="text-sm" style={muted(0.5)}>
            Loading…
          </p>
        ) : friendList.length === 0 ? (
          <p className="text-sm" style={muted(0.5)}>
            No friends yet — send an invite link above.
          </p>
        ) : (
          <ul className="flex flex-col gap-2">
            {friendList.map((friend) => (
              <li key={friend.friend_id} className="flex items-center gap-2" data-friend-row={friend.friend_id}>
                <button
                  type="button"
                  onClick={() => openFriend(friend)}
                  className="flex items-center gap-2 flex-1 min-w-0 text-left"
                >
                  <PersonCircle url={friend.avatar_url} name={friend.name} size={28} />
                  <span className="text-sm truncate">{friendDisplayName(friend)}</span>
                </button>
                <input
                  type="text"
                  value={nicknames.nicknameValue(friend)}
                  onChange={(e) => nicknames.editNickname(friend.friend_id, e.target.value)}
                  onBlur={() => void nicknames.saveNickname(friend.friend_id)}
                  placeholder="Nickname"
                  aria-label={`Nickname for ${friend.name}`}
                  maxLength={60}
                  className="px-2 py-1 rounded-sm text-xs outline-none"
                  style={{ ...textInput(theme), width: 96 }}
                />
                <button
                  type="button"
                  title="Remove friend"
                  aria-label="Remove friend"
                  onClick={() => void removeFriend(friend.friend_id)}
                  style={muted(0.35)}
                >
                  <Trash2 size={14} />
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </SectionCard>
  );
}
