// A list's detail, by the kind open on the lists home: trips and events, the reading list, or one
// of the task kinds.
import { TripsEventsScreen } from "../trips/TripsEventsScreen";
import { CategoryListScreen } from "./CategoryListScreen";
import { ReadingListScreen } from "./ReadingListScreen";
import { useListsState } from "./useLists";

export function ListDetailScreen() {
  const category = useListsState().activeListCategory;
  if (!category) return null;
  if (category === "Travel" || category === "Events")
    return <TripsEventsScreen mode={category === "Travel" ? "trip" : "event"} />;
  if (category === "Reading") return <ReadingListScreen />;
  return <CategoryListScreen category={category} />;
}
