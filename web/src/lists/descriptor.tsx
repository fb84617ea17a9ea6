import { LayoutGrid } from "lucide-react";
import { useAiState } from "../ai/useAi";
import { usePlannerState } from "../planner/usePlanner";
import { useProfileState } from "../profile/useProfile";
import { useSharingState } from "../sharing/useSharing";
import { useCollectionsState } from "../store/useCollections";
import { TripsEventsScreen } from "../trips/TripsEventsScreen";
import { useTripsState } from "../trips/useTrips";
import { useNavigation, type FeatureDescriptor } from "../ui/navigation";
import { CategoryListScreen } from "./CategoryListScreen";
import { ListsScreen } from "./ListsScreen";
import { ReadingListScreen } from "./ReadingListScreen";
import { useListsState } from "./useLists";

declare module "../ui/navigation" {
  interface ScreenIds {
    lists: true;
    "list-detail": true;
  }
}

function Lists() {
  const l = useListsState();
  const sharing = useSharingState();
  const { setScreen } = useNavigation();
  return (
    <ListsScreen
      setActiveListCategory={l.setActiveListCategory}
      setScreen={setScreen}
      listShares={sharing.listShares}
      setActiveSharedList={sharing.setActiveSharedList}
      pendingListInviteId={l.pendingListInviteId}
      clearPendingListInvite={l.clearPendingListInvite}
      acceptListInvite={sharing.acceptListInvite}
      favoriteLists={l.favoriteLists}
      toggleFavoriteList={l.toggleFavoriteList}
      publicLists={l.publicLists}
      togglePublicList={l.togglePublicList}
    />
  );
}

function ListDetail() {
  const p = usePlannerState();
  const listsHome = useListsState();
  const { lists } = useCollectionsState();
  const trips = useTripsState();
  const ai = useAiState();
  const profile = useProfileState();
  const { setScreen } = useNavigation();
  const category = listsHome.activeListCategory;
  if (!category) return null;
  const onBack = () => setScreen("lists");
  const taskOps = {
    tasks: p.tasks,
    toggleComplete: p.toggleComplete,
    deleteTask: p.deleteTask,
    updateTask: p.updateTask,
    addCategoryTask: p.addCategoryTask,
  };
  if (category === "Travel" || category === "Events") {
    const trip = category === "Travel";
    return (
      <TripsEventsScreen
        mode={trip ? "trip" : "event"}
        {...taskOps}
        containers={trip ? lists.trips : lists.events}
        addContainer={trip ? trips.addTrip : trips.addEvent}
        deleteContainer={trip ? trips.deleteTrip : trips.deleteEvent}
        onBack={onBack}
        callGenerate={ai.callGenerate}
        ownerName={profile.name}
      />
    );
  }
  if (category === "Reading") {
    return (
      <ReadingListScreen
        books={lists.books}
        addBook={trips.addBook}
        updateBookProgress={trips.updateBookProgress}
        deleteBook={trips.deleteBook}
        onBack={onBack}
      />
    );
  }
  return (
    <CategoryListScreen
      category={category}
      {...taskOps}
      incrementTaskProgress={p.incrementTaskProgress}
      onBack={onBack}
      ownerName={profile.name}
    />
  );
}

export const lists: FeatureDescriptor = {
  name: "lists",
  screens: [
    { id: "lists", Screen: Lists, nav: { label: "Lists", icon: LayoutGrid, order: 40 } },
    { id: "list-detail", Screen: ListDetail, navUnder: "lists", sessionOnly: true },
  ],
};
