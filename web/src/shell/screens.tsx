import type { Ai } from "../ai/useAi";
import type { Friends } from "../friends/useFriends";
import type { Groups } from "../groups/useGroups";
import type { Lists } from "../lists/useLists";
import type { Notifications } from "../notifications/useNotifications";
import type { Planner } from "../planner/usePlanner";
import type { Profile } from "../profile/useProfile";
import type { Themes } from "../themes/useThemes";
import type { Settings } from "../settings/useSettings";
import type { Sharing } from "../sharing/useSharing";
import type { Trips } from "../trips/useTrips";
import type { Navigation } from "../ui/navigation";
import type { Book, Event, ListShare, PublicListRef, Transaction, Trip } from "./records";

// Screen properties still to move beside their screens.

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
  From<Sharing, "listShares" | "setActiveSharedList" | "acceptListInvite"> & { setScreen: Navigation["setScreen"] };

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
    setScreen: Navigation["setScreen"];
    userEmail: string;
    signOut: () => Promise<void>;
  };

export type SettingsScreenProps = From<Settings, "notificationPrefs" | "setNotificationPrefs" | "autoClearCompleted" | "setAutoClearCompleted"> & {
  exportMyData: () => void;
};

export interface HelpScreenProps {
  userEmail: string;
}

export type { NotificationBellProps } from "../notifications/NotificationBell";
