// The lists home: the pending list invite, the lists shared with the user, and the ten list kinds
// with their favourite and public toggles.
import { useSharingState } from "../sharing/useSharing";
import { fonts } from "../ui/looks";
import { useNavigation } from "../ui/navigation";
import { useTheme } from "../ui/ThemeContext";
import { ListInviteBanner } from "./ListInviteBanner";
import { ListKindCards } from "./ListKindCards";
import { SharedWithYou } from "./SharedWithYou";
import { hasListRef, useListsState } from "./useLists";

export function ListsScreen() {
  const theme = useTheme();
  const { setActiveListCategory, favoriteLists, toggleFavoriteList, publicLists, togglePublicList } = useListsState();
  const { listShares, setActiveSharedList } = useSharingState();
  const { setScreen } = useNavigation();

  return (
    <div className="p-6 md:p-10 max-w-4xl mx-auto space-y-6" style={{ color: theme.text, fontFamily: fonts.body }}>
      <ListInviteBanner />
      <SharedWithYou
        shares={listShares}
        isFavorite={(id) => hasListRef(favoriteLists, "shared", id)}
        toggleFavorite={(id) => toggleFavoriteList("shared", id)}
        open={(share) => {
          setActiveSharedList(share);
          setScreen("shared-list");
        }}
      />

      <header>
        <div className="text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          Specialized Lists
        </div>
        <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
          Run every part of your life, on purpose.
        </h1>
        <p className="text-sm mt-2" style={{ opacity: 0.6 }}>
          Themed lists built for the areas you're already juggling — each one tracked and nudged the same way as your
          daily list.
        </p>
      </header>

      <ListKindCards
        isFavorite={(kind) => hasListRef(favoriteLists, "category", kind)}
        isPublic={(kind) => hasListRef(publicLists, "category", kind)}
        toggleFavorite={(kind) => toggleFavoriteList("category", kind)}
        togglePublic={(kind) => togglePublicList("category", kind)}
        open={(kind) => {
          setActiveListCategory(kind);
          setScreen("list-detail");
        }}
      />
    </div>
  );
}
