import type { CSSProperties, ReactNode } from "react";
import { Search, Trash2, UserPlus } from "lucide-react";
import { useAuth } from "../session/AuthContext";
import type { FriendsScreenProps } from "../shell/screens";
import { errorColour, fonts, outlinedButton, primaryButton, textInput } from "../ui/looks";
import { safePicture } from "../ui/safeUrl";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { defaultFriendsApi, type FriendsApi } from "./backend";
import { FriendProfileCard } from "./FriendProfileCard";
import { PublicProfileCard } from "./PublicProfileCard";
import { friendDisplayName } from "./records";
import { useFriendsScreen } from "./useFriendsScreen";

export interface FriendsScreenOwnProps extends FriendsScreenProps {
  api?: FriendsApi;
  confirm?: (message: string) => boolean;
  writeClipboard?: (text: string) => Promise<void>;
}

const eyebrow = "text-[10px] uppercase tracking-widest font-mono";
const filled = "px-4 py-2 uppercase tracking-widest text-[11px] rounded-sm disabled:opacity-50";

/** A person's small round picture: their photo, else the first letter of their name, else "?". */
function PersonCircle({ url, name, size }: { url?: string | null; name?: string | null; size: number }) {
  const theme = useTheme();
  const photo = safePicture(url);
  const style: CSSProperties = { width: size, height: size };
  if (photo) {
    return (
      <span className="shrink-0 rounded-full overflow-hidden inline-block" style={style} data-person-circle="photo">
        <img src={photo} alt="" className="w-full h-full object-cover" />
      </span>
    );
  }
  return (
    <span
      className="shrink-0 rounded-full inline-flex items-center justify-center text-sm"
      style={{ ...style, background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.heading }}
      data-person-circle="initial"
    >
      {(name ?? "").charAt(0).toUpperCase() || "?"}
    </span>
  );
}

function Card({ theme, accent, label, children }: { theme: Theme; accent?: boolean; label?: string; children: ReactNode }) {
  return (
    <section
      aria-label={label}
      className="rounded-sm p-5"
      style={{ background: theme.panel, border: `1px solid ${accent ? withAlpha(theme.accent, 0.4) : withAlpha(theme.text, 0.1)}` }}
    >
      {children}
    </section>
  );
}

export function FriendsScreen(props: FriendsScreenOwnProps) {
  const { name, pendingFriendInviteId, clearPendingFriendInvite, openPublicList } = props;
  const api = props.api ?? defaultFriendsApi();
  const theme = useTheme();
  const auth = useAuth();
  const f = useFriendsScreen({
    api,
    userId: auth?.user?.id,
    name,
    pendingFriendInviteId,
    clearPendingFriendInvite,
    confirm: props.confirm,
    writeClipboard: props.writeClipboard,
  });
  const muted = (alpha: number) => ({ color: withAlpha(theme.text, alpha) });
  const trimmedQuery = f.searchQuery.trim();

  return (
    <div className="max-w-3xl mx-auto w-full px-4 py-8 md:px-8 flex flex-col gap-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <header>
        <div className={eyebrow} style={{ color: theme.accentSoft }}>
          Your People
        </div>
        <h1 className="text-[30px]" style={{ fontFamily: fonts.heading }}>
          Friends
        </h1>
        <p className="text-sm mt-2" style={muted(0.55)}>
          A 1:1 connection, separate from Groups — no shared task list, just knowing each other on Vantry. Add someone via a link
          you send them, directly if you already share a group or list, or by searching their username if they've made
          themselves discoverable.
        </p>
      </header>

      {f.pendingInvite && (
        <Card theme={theme} accent label="Friend invite">
          <p className="text-sm">
            Send a friend request to <strong>{f.pendingInvite.owner_name || "this person"}</strong>?
          </p>
          <div className="flex flex-wrap gap-2 mt-3">
            <button type="button" className={filled} style={primaryButton(theme)} onClick={() => void f.redeemFriendInvite()}>
              Send request
            </button>
            <button type="button" className={filled} style={outlinedButton(theme)} onClick={f.dismissFriendInvite}>
              Dismiss
            </button>
          </div>
        </Card>
      )}
      {f.inviteError && (
        <p role="alert" className="text-xs -mt-2" style={{ color: errorColour }}>
          {f.inviteError}
        </p>
      )}

      {f.incomingRequests.map((request) => (
        <Card key={request.id} theme={theme} accent label="Friend request">
          <div className="flex flex-wrap items-center gap-3">
            <div className="flex items-center gap-3 min-w-0 flex-1">
              <PersonCircle url={request.avatar_url} name={request.name} size={32} />
              <p className="text-sm min-w-0">
                <strong>{request.name}</strong> wants to be friends.
              </p>
            </div>
            <div className="flex gap-2 ml-auto">
              <button type="button" className={filled} style={outlinedButton(theme)} onClick={() => void f.respondToFriendRequest(request.id, false)}>
                Decline
              </button>
              <button type="button" className={filled} style={primaryButton(theme)} onClick={() => void f.respondToFriendRequest(request.id, true)}>
                Accept
              </button>
            </div>
          </div>
        </Card>
      ))}

      <Card theme={theme} label="Find By Username">
        <div className="flex items-center gap-2">
          <Search size={14} style={{ color: theme.accent }} />
          <span className={eyebrow} style={{ color: theme.accentSoft }}>
            Find By Username
          </span>
        </div>
        <p className="text-xs mt-2" style={muted(0.5)}>
          Only finds people who've set a username and turned on "Discoverable" in their profile.
        </p>
        <input
          type="text"
          value={f.searchQuery}
          onChange={(e) => f.setSearchQuery(e.target.value)}
          placeholder="Search a username…"
          aria-label="Search a username"
          className="w-full mt-3 px-3 py-2 rounded-sm text-sm outline-none"
          style={textInput(theme)}
        />
        {f.searching && (
          <p className="text-xs mt-2" style={muted(0.5)}>
            Searching…
          </p>
        )}
        {!f.searching && trimmedQuery.length >= 2 && f.searchResults.length === 0 && (
          <p className="text-xs mt-2" style={muted(0.5)}>
            No one found.
          </p>
        )}
        {f.searchResults.length > 0 && (
          <ul className="mt-2 flex flex-col">
            {f.searchResults.map((person) => (
              <li key={person.id}>
                <button
                  type="button"
                  onClick={() => f.setOpenProfileUserId(person.id)}
                  className="w-full flex items-center gap-3 py-2 text-left min-w-0"
                >
                  <PersonCircle url={person.avatar_url} name={person.name} size={32} />
                  <span className="min-w-0 flex flex-col">
                    <span className="text-sm truncate">{person.name}</span>
                    <span className="text-xs font-mono truncate" style={{ color: theme.accentSoft }}>
                      @{person.username}
                    </span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </Card>

      <Card theme={theme} label="Add A Friend">
        <div className={eyebrow} style={{ color: theme.accentSoft }}>
          Add A Friend
        </div>
        <p className="text-xs mt-2" style={muted(0.5)}>
          Share a link — whoever opens it can send you a friend request. You still have to accept it.
        </p>
        <div className="mt-3">
          {f.inviteLink === "" ? (
            <button type="button" className={filled} style={primaryButton(theme)} onClick={() => void f.createFriendInvite()}>
              Create invite link
            </button>
          ) : (
            <div className="flex gap-2">
              <input
                type="text"
                readOnly
                value={f.inviteLink}
                aria-label="Invite link"
                className="flex-1 min-w-0 px-3 py-2 rounded-sm text-xs font-mono outline-none"
                style={textInput(theme)}
              />
              <button type="button" className={filled} style={primaryButton(theme)} onClick={() => void f.copyFriendInvite()}>
                {f.inviteCopied ? "Copied" : "Copy"}
              </button>
            </div>
          )}
        </div>
        {f.outgoingRequests.length > 0 && (
          <p className="text-xs mt-3" style={muted(0.4)}>
            Pending: {f.outgoingRequests.map((r) => r.name).join(", ")}
          </p>
        )}
      </Card>

      <Card theme={theme} label="Your Friends">
        <div className="flex items-center gap-2">
          <UserPlus size={14} style={{ color: theme.accent }} />
          <h2 className="text-lg" style={{ fontFamily: fonts.heading }}>
            Your Friends
          </h2>
          <span data-friend-count="" className="ml-auto text-[10px] font-mono" style={muted(0.4)}>
            {f.friendList.length}
          </span>
        </div>
        <div className="mt-3">
          {f.loading ? (
            <p className="text-sm" style={muted(0.5)}>
              Loading…
            </p>
          ) : f.friendList.length === 0 ? (
            <p className="text-sm" style={muted(0.5)}>
              No friends yet — send an invite link above.
            </p>
          ) : (
            <ul className="flex flex-col gap-2">
              {f.friendList.map((friend) => (
                <li key={friend.friend_id} className="flex items-center gap-2" data-friend-row={friend.friend_id}>
                  <button type="button" onClick={() => f.setOpenFriend(friend)} className="flex items-center gap-2 flex-1 min-w-0 text-left">
                    <PersonCircle url={friend.avatar_url} name={friend.name} size={28} />
                    <span className="text-sm truncate">{friendDisplayName(friend)}</span>
                  </button>
                  <input
                    type="text"
                    value={f.nicknameValue(friend)}
                    onChange={(e) => f.editNickname(friend.friend_id, e.target.value)}
                    onBlur={() => void f.saveNickname(friend.friend_id)}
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
                    onClick={() => void f.removeFriend(friend.friend_id)}
                    style={muted(0.35)}
                  >
                    <Trash2 size={14} />
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      </Card>

      {f.openFriend && (
        <FriendProfileCard friend={f.openFriend} onClose={() => f.setOpenFriend(null)} onBlock={(id) => void f.blockFriend(id)} api={api} />
      )}
      {f.openProfileUserId && (
        <PublicProfileCard userId={f.openProfileUserId} onClose={() => f.setOpenProfileUserId(null)} openPublicList={openPublicList} api={api} />
      )}
    </div>
  );
}
