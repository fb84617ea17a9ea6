// The Friends screen: an opened invite link, requests to the user, the user-name search, the user's
// own invite link and the friend list, with a friend's card or a found person's public card on top.
import { useState } from "react";
import { useProfileState } from "../profile/useProfile";
import { useAuth } from "../session/AuthContext";
import type { PublicListRef } from "../sharing/records";
import { useSharingState } from "../sharing/useSharing";
import { fonts } from "../ui/looks";
import { useNavigation } from "../ui/navigation";
import { useTheme } from "../ui/ThemeContext";
import { AddFriendCard } from "./AddFriendCard";
import { defaultFriendsApi, type FriendsApi } from "./calls";
import { FriendInviteBanner } from "./FriendInviteBanner";
import { FriendListCard } from "./FriendListCard";
import { FriendProfileCard } from "./FriendProfileCard";
import { FriendRequestCard } from "./FriendRequestCard";
import { PublicProfileCard } from "./PublicProfileCard";
import { eyebrow, mutedText } from "./SectionCard";
import { useFriendActions, type Confirm } from "./useFriendActions";
import { useFriendInviteLink, type WriteClipboard } from "./useFriendInviteLink";
import { useFriendLists } from "./useFriendLists";
import { useFriendsState } from "./useFriends";
import { useFriendSearch } from "./useFriendSearch";
import { useNicknames } from "./useNicknames";
import { usePendingFriendInvite } from "./usePendingFriendInvite";
import { UsernameSearchCard } from "./UsernameSearchCard";

/** The browser's own backend, question box and clipboard unless a test hands in others. */
export interface FriendsScreenProps {
  api?: FriendsApi;
  confirm?: Confirm;
  writeClipboard?: WriteClipboard;
}

/** A friend's public list opens on its own screen. */
function useOpenPublicList() {
  const { setActivePublicList } = useSharingState();
  const { setScreen } = useNavigation();
  return (list: PublicListRef) => {
    setActivePublicList(list);
    setScreen("public-list");
  };
}

function FriendsIntro() {
  const theme = useTheme();
  return (
    <header>
      <div className={eyebrow} style={{ color: theme.accentSoft }}>
        Your People
      </div>
      <h1 className="text-[30px]" style={{ fontFamily: fonts.heading }}>
        Friends
      </h1>
      <p className="text-sm mt-2" style={mutedText(theme.text, 0.55)}>
        A 1:1 connection, separate from Groups — no shared task list, just knowing each other on Vantry. Add someone via
        a link you send them, directly if you already share a group or list, or by searching their username if they've
        made themselves discoverable.
      </p>
    </header>
  );
}

export function FriendsScreen({ api = defaultFriendsApi(), confirm, writeClipboard }: FriendsScreenProps) {
  const theme = useTheme();
  const userId = useAuth()?.user?.id;
  const { name } = useProfileState();
  const openPublicList = useOpenPublicList();
  const lists = useFriendLists(api, userId);
  const pending = useFriendsState();
  const invite = usePendingFriendInvite(api, userId, pending, lists.reload);
  const search = useFriendSearch(api);
  const link = useFriendInviteLink(api, userId, name, writeClipboard);
  const actions = useFriendActions(api, lists.friendList, lists.reload, confirm);
  const nicknames = useNicknames(api, userId, lists.reload);
  const [openProfileUserId, setOpenProfileUserId] = useState<string | null>(null);

  return (
    <div
      className="max-w-3xl mx-auto w-full px-4 py-8 md:px-8 flex flex-col gap-5"
      style={{ color: theme.text, fontFamily: fonts.body }}
    >
      <FriendsIntro />
      <FriendInviteBanner invite={invite} />
      {lists.incomingRequests.map((request) => (
        <FriendRequestCard key={request.id} request={request} respond={actions.respondToFriendRequest} />
      ))}
      <UsernameSearchCard search={search} openProfile={setOpenProfileUserId} />
      <AddFriendCard link={link} outgoingRequests={lists.outgoingRequests} />
      <FriendListCard
        loading={lists.loading}
        friendList={lists.friendList}
        nicknames={nicknames}
        openFriend={actions.setOpenFriend}
        removeFriend={actions.removeFriend}
      />
      {actions.openFriend && (
        <FriendProfileCard
          friend={actions.openFriend}
          onClose={() => actions.setOpenFriend(null)}
          onBlock={(id) => void actions.blockFriend(id)}
          api={api}
        />
      )}
      {openProfileUserId && (
        <PublicProfileCard
          userId={openProfileUserId}
          onClose={() => setOpenProfileUserId(null)}
          openPublicList={openPublicList}
          isFriend={lists.friendList.some((f) => f.friend_id === openProfileUserId)}
          api={api}
        />
      )}
    </div>
  );
}
