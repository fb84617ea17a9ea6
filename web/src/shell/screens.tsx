import type { ComponentType } from "react";
import { GenerateScreen } from "../ai/GenerateScreen";
import type { Ai } from "../ai/useAi";
import { FinanceScreen } from "../finance/FinanceScreen";
import { FriendsScreen } from "../friends/FriendsScreen";
import { ShareCard } from "../friends/ShareCard";
import type { Friends } from "../friends/useFriends";
import { GroupsScreen } from "../groups/GroupsScreen";
import type { Groups } from "../groups/useGroups";
import { HelpScreen } from "../help/HelpScreen";
import type { Lists } from "../lists/useLists";
import type { Notifications } from "../notifications/useNotifications";
import { CategoryListScreen } from "../lists/CategoryListScreen";
import { ListsScreen } from "../lists/ListsScreen";
import { ReadingListScreen } from "../lists/ReadingListScreen";
import { ChatScreen } from "../chat/ChatScreen";
import { CalendarScreen } from "../planner/CalendarScreen";
import { NotificationBell } from "../notifications/NotificationBell";
import { TodayScreen } from "../planner/TodayScreen";
import type { Planner } from "../planner/usePlanner";
import { WeeklyRecapScreen } from "../planner/WeeklyRecapScreen";
import { ProfileScreen } from "../profile/ProfileScreen";
import type { Profile } from "../profile/useProfile";
import type { Themes } from "../themes/useThemes";
import { SettingsScreen } from "../settings/SettingsScreen";
import type { Settings } from "../settings/useSettings";
import { SharedListScreen } from "../sharing/SharedListScreen";
import type { Sharing } from "../sharing/useSharing";
import { TripsEventsScreen } from "../trips/TripsEventsScreen";
import { ThemesScreen } from "../themes/ThemesScreen";
import type { Trips } from "../trips/useTrips";
import type { SetState } from "../ui/atoms";
import type { Book, Event, ListShare, PublicListRef, Transaction, Trip } from "./records";

// The screens App routes to, with the properties each receives, typed from the hooks that own
// them. A screen whose feature has not been built yet is the neutral empty screen; each feature
// registers its own component here.

type From<T, K extends keyof T> = Pick<T, K>;
type Figures = Planner["figures"];

export type TodayScreenProps = From<
  Planner,
  | "tasksToday" | "bannerDismissed" | "setBannerDismissed" | "nudgeDismissed" | "setNudgeDismissed" | "nudgeText"
  | "selectedDate" | "setSelectedDate" | "toggleComplete" | "deleteTask" | "updateTask" | "incrementTaskProgress"
  | "showForm" | "setShowForm" | "form" | "setForm" | "categories" | "newCategoryDraft" | "setNewCategoryDraft"
  | "showAddCategory" | "setShowAddCategory" | "addCategory" | "addTask" | "showCelebration" | "setShowCelebration"
> &
  From<Figures, "tasksTodayReal" | "openTodayCount" | "selfCareOpenToday" | "overdue" | "stats" | "currentStreak"> &
  From<Notifications, "notifPermission" | "pushSubscribed"> & {
    name: string;
    // Absent until notifications are in the build; the bell shows only with them.
    requestNotifications?: () => Promise<void>;
    toggleNotifications?: () => Promise<void>;
  };

export type CalendarScreenProps = From<Planner, "calendarMode" | "setCalendarMode" | "weekKeys" | "tasks">;

export type GenerateScreenProps = From<
  Ai,
  "aiPrompt" | "setAiPrompt" | "aiLoading" | "aiError" | "aiSuggestions" | "generateWithAI" | "addSuggestion" | "addAllSuggestions"
>;

export type ListsScreenProps = From<
  Lists,
  "setActiveListCategory" | "pendingListInviteId" | "clearPendingListInvite" | "favoriteLists" | "toggleFavoriteList" | "publicLists" | "togglePublicList"
> &
  From<Sharing, "listShares" | "setActiveSharedList" | "acceptListInvite"> & { setScreen: SetState<string> };

type TaskOperations = From<Planner, "tasks" | "toggleComplete" | "deleteTask" | "updateTask" | "addCategoryTask">;

export type TripsEventsScreenProps = TaskOperations & {
  mode: "trip" | "event";
  containers: Trip[] | Event[];
  addContainer: Trips["addTrip"];
  deleteContainer: Trips["deleteTrip"];
  onBack: () => void;
  callGenerate: Ai["callGenerate"];
  ownerName: string;
};

export type ReadingListScreenProps = From<Trips, "addBook" | "updateBookProgress" | "deleteBook"> & {
  books: Book[];
  onBack: () => void;
};

export type CategoryListScreenProps = TaskOperations &
  From<Planner, "incrementTaskProgress"> & {
    category: string;
    onBack: () => void;
    ownerName: string;
  };

export interface SharedListScreenProps {
  share: ListShare;
  onBack: () => void;
  onLeave?: () => Promise<void>;
}

export type FinanceScreenProps = From<Trips, "addTransaction" | "deleteTransaction"> & { transactions: Transaction[] };

export type GroupsScreenProps = From<Groups, "pendingInviteId" | "clearPendingInvite"> &
  From<Profile, "familyNickname" | "setFamilyNickname">;

export type FriendsScreenProps = From<Friends, "pendingFriendInviteId" | "clearPendingFriendInvite"> & {
  name: string;
  openPublicList: (list: PublicListRef) => void;
};

export interface ChatScreenProps {
  name: string;
  openListInvite: (inviteId: string) => void;
}

export type WeeklyRecapScreenProps = From<Figures, "weeklyRecap">;

export type ThemesScreenProps = From<Themes, "themeId" | "selectTheme" | "customThemes" | "saveCustomTheme" | "deleteCustomTheme" | "setThemeId">;

export type ProfileScreenProps = From<
  Profile,
  | "name" | "setName" | "avatarUrl" | "avatarChoice" | "uploadAvatarBlob" | "chooseGeneratedAvatar" | "tagline" | "setTagline"
  | "profileBackgroundUrl" | "profileBackgroundPreset" | "uploadProfileBackgroundBlob" | "setProfileBackgroundUrl"
  | "chooseBackgroundPreset" | "joinDate" | "badgesVisible" | "setBadgesVisible" | "age" | "setAge" | "pronouns" | "setPronouns"
  | "genderIdentity" | "setGenderIdentity" | "familyNickname" | "setFamilyNickname" | "timezone" | "setTimezone"
  | "showAsOthers" | "setShowAsOthers" | "usernameDraft" | "setUsernameDraft" | "usernameSaving" | "usernameError"
  | "saveUsername" | "discoverable" | "setDiscoverable" | "publicAge" | "setPublicAge" | "publicPronouns" | "setPublicPronouns"
  | "publicGenderIdentity" | "setPublicGenderIdentity" | "publicTagline" | "setPublicTagline" | "publicBackground" | "setPublicBackground"
> &
  From<Figures, "stats" | "totalCompletedEver" | "currentStreak" | "graceUsed" | "earnedBadges"> & {
    themeName: string;
    setScreen: SetState<string>;
    userEmail: string;
    signOut: () => Promise<void>;
  };

export type SettingsScreenProps = From<Settings, "notificationPrefs" | "setNotificationPrefs" | "autoClearCompleted" | "setAutoClearCompleted"> & {
  exportMyData: () => void;
};

export interface HelpScreenProps {
  userEmail: string;
}

export interface NotificationBellProps {
  compact?: boolean;
}

export interface ScreenRegistry {
  TodayScreen: ComponentType<TodayScreenProps>;
  CalendarScreen: ComponentType<CalendarScreenProps>;
  GenerateScreen: ComponentType<GenerateScreenProps>;
  ListsScreen: ComponentType<ListsScreenProps>;
  TripsEventsScreen: ComponentType<TripsEventsScreenProps>;
  ReadingListScreen: ComponentType<ReadingListScreenProps>;
  CategoryListScreen: ComponentType<CategoryListScreenProps>;
  SharedListScreen: ComponentType<SharedListScreenProps>;
  FinanceScreen: ComponentType<FinanceScreenProps>;
  GroupsScreen: ComponentType<GroupsScreenProps>;
  FriendsScreen: ComponentType<FriendsScreenProps>;
  ChatScreen: ComponentType<ChatScreenProps>;
  WeeklyRecapScreen: ComponentType<WeeklyRecapScreenProps>;
  ThemesScreen: ComponentType<ThemesScreenProps>;
  ProfileScreen: ComponentType<ProfileScreenProps>;
  SettingsScreen: ComponentType<SettingsScreenProps>;
  HelpScreen: ComponentType<HelpScreenProps>;
  NotificationBell: ComponentType<NotificationBellProps>;
}

/** A screen whose feature is not in this build: an empty content area. */
export function EmptyScreen() {
  return <div data-empty-screen="" className="p-6" />;
}

function TodayWithShareCard(props: TodayScreenProps) {
  return <TodayScreen {...props} ShareCard={ShareCard} />;
}

export const defaultScreens: ScreenRegistry = {
  TodayScreen: TodayWithShareCard,
  CalendarScreen,
  GenerateScreen,
  ListsScreen,
  TripsEventsScreen,
  ReadingListScreen,
  CategoryListScreen,
  SharedListScreen,
  FinanceScreen,
  GroupsScreen,
  FriendsScreen,
  ChatScreen,
  WeeklyRecapScreen,
  ThemesScreen,
  ProfileScreen,
  SettingsScreen,
  HelpScreen,
  NotificationBell,
};
