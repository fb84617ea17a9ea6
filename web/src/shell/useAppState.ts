// Every feature's state for the signed-in user, made once here and handed to the screens through
// the providers; and the first load spread over them.
import { useAi } from "../ai/useAi";
import { backendStore, type InitialData } from "../backend/dataSource";
import { feedClient, useAccessToken } from "../backend/feed";
import { useFinance } from "../finance/useFinance";
import { useFriends } from "../friends/useFriends";
import { useGroups } from "../groups/useGroups";
import { useBooks } from "../lists/useBooks";
import { useLists } from "../lists/useLists";
import { useNotifications } from "../notifications/useNotifications";
import { usePlanner } from "../planner/usePlanner";
import type { PictureStorage } from "../backend/pictures";
import { useProfile } from "../profile/useProfile";
import { useSettings } from "../settings/useSettings";
import { useSharing } from "../sharing/useSharing";
import type { StoreClient } from "../store/client";
import { collectionKeys, planCollections } from "../store/collections";
import { useCollectionsFeed } from "../store/collectionsFeed";
import { useCollections } from "../store/useCollections";
import type { DateKey } from "../store/dates";
import { useThemes } from "../themes/useThemes";
import { useTrips } from "../trips/useTrips";

export interface AppStateOptions {
  client: StoreClient;
  userId: string | undefined;
  today: DateKey;
  loaded: boolean;
}

export function useAppState({ client, userId, today, loaded }: AppStateOptions) {
  const store = useCollections(planCollections, { client, userId, loaded });
  // Other writers' changes to the collections arrive live; only through the session's backend.
  const onBackend = client === backendStore;
  const token = useAccessToken(onBackend ? userId : null);
  useCollectionsFeed(planCollections, store, {
    feedClient: onBackend ? feedClient : null,
    client,
    userId,
    token,
    loaded,
  });
  // The session's client also holds the photo storage; a client handed in by a test may not.
  const storage = (client as { storage?: PictureStorage }).storage;
  const profile = useProfile({ client, userId, today, storage });
  const settings = useSettings();
  const themes = useThemes({ client, userId });
  const planner = usePlanner({
    tasks: store.lists.tasks,
    setTasks: store.set.tasks,
    today,
    loaded,
    autoClearCompleted: settings.autoClearCompleted,
  });
  const listsHome = useLists();
  // Sharing talks to the session's backend; App on a detached or injected store reaches nothing there.
  const sharing = useSharing({ userId: onBackend ? userId : null });
  const trips = useTrips({ setTasks: store.set.tasks, setTrips: store.set.trips, setEvents: store.set.events, today });
  const books = useBooks({ setBooks: store.set.books });
  const finance = useFinance({ setTransactions: store.set.transactions, today });
  const ai = useAi({
    setTasks: store.set.tasks,
    categories: planner.categories,
    setCategories: planner.setCategories,
    today,
  });
  const groups = useGroups();
  const friends = useFriends();
  const notifications = useNotifications({ userId, loaded, openTodayCount: planner.figures.openTodayCount });
  return {
    store,
    profile,
    settings,
    themes,
    planner,
    listsHome,
    sharing,
    trips,
    books,
    finance,
    ai,
    groups,
    friends,
    notifications,
  };
}

export type AppState = ReturnType<typeof useAppState>;

/** Hands each feature its part of the first load. */
export function applyLoad(s: AppState, data: InitialData): void {
  const p = data.profile;
  if (p) {
    s.profile.apply(p);
    s.settings.apply(p);
    s.themes.apply({ themeId: p.themeId, customThemes: data.customThemes, omitThemeId: data.omitThemeId });
    s.planner.applyCategories(p.categories);
    if (p.favoriteLists !== undefined) s.listsHome.setFavoriteLists(p.favoriteLists);
    if (p.publicLists !== undefined) s.listsHome.setPublicLists(p.publicLists);
  } else {
    s.themes.apply({ omitThemeId: data.omitThemeId });
  }
  s.store.applyLoaded(Object.fromEntries(collectionKeys(planCollections).map((k) => [k, data[k] ?? null])));
}
