import type { ReactNode } from "react";
import { AiProvider } from "../ai/useAi";
import { FinanceProvider } from "../finance/useFinance";
import { FriendsProvider } from "../friends/useFriends";
import { GroupsProvider } from "../groups/useGroups";
import { BooksProvider } from "../lists/useBooks";
import { ListsProvider } from "../lists/useLists";
import { NotificationsProvider } from "../notifications/useNotifications";
import { TodayKeyContext } from "../store/TodayKey";
import { PlannerProvider } from "../planner/usePlanner";
import { ProfileProvider } from "../profile/useProfile";
import { AccountProvider, type Account } from "../session/AccountContext";
import { SettingsProvider } from "../settings/useSettings";
import { SharingProvider } from "../sharing/useSharing";
import type { DateKey } from "../store/dates";
import { ProfileNameProvider } from "../store/profile";
import { CollectionsProvider } from "../store/useCollections";
import { ThemesProvider } from "../themes/useThemes";
import { TripsProvider } from "../trips/useTrips";
import { NavigationProvider, type Navigation } from "../ui/navigation";
import type { AppState } from "./useAppState";

export interface AppProvidersProps {
  state: AppState;
  account: Account;
  navigation: Navigation;
  today: DateKey;
  children: ReactNode;
}

/** Every shared state the screens read, from the shell's one copy; outermost first. */
export function AppProviders({ state: s, account, navigation, today, children }: AppProvidersProps) {
  const layers: ((inner: ReactNode) => ReactNode)[] = [
    (c) => <TodayKeyContext.Provider value={today}>{c}</TodayKeyContext.Provider>,
    (c) => <NavigationProvider value={navigation}>{c}</NavigationProvider>,
    (c) => <AccountProvider value={account}>{c}</AccountProvider>,
    (c) => <CollectionsProvider value={s.store}>{c}</CollectionsProvider>,
    (c) => <ProfileProvider value={s.profile}>{c}</ProfileProvider>,
    (c) => <ProfileNameProvider value={s.profile.name}>{c}</ProfileNameProvider>,
    (c) => <SettingsProvider value={s.settings}>{c}</SettingsProvider>,
    (c) => <ThemesProvider value={s.themes}>{c}</ThemesProvider>,
    (c) => <PlannerProvider value={s.planner}>{c}</PlannerProvider>,
    (c) => <ListsProvider value={s.listsHome}>{c}</ListsProvider>,
    (c) => <SharingProvider value={s.sharing}>{c}</SharingProvider>,
    (c) => <TripsProvider value={s.trips}>{c}</TripsProvider>,
    (c) => <BooksProvider value={s.books}>{c}</BooksProvider>,
    (c) => <FinanceProvider value={s.finance}>{c}</FinanceProvider>,
    (c) => <AiProvider value={s.ai}>{c}</AiProvider>,
    (c) => <GroupsProvider value={s.groups}>{c}</GroupsProvider>,
    (c) => <FriendsProvider value={s.friends}>{c}</FriendsProvider>,
    (c) => <NotificationsProvider value={s.notifications}>{c}</NotificationsProvider>,
  ];
  return <>{layers.reduceRight((inner, layer) => layer(inner), children)}</>;
}
