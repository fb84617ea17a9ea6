import type { ComponentType } from "react";
import type { CustomTheme } from "../ui/theme";
import type { SetState } from "../ui/atoms";
import type { DateKey, Task } from "../planner";
import type { CompletionStats, OverduePair, WeeklyRecap } from "../planner";
import { CalendarScreen } from "../planner/CalendarScreen";
import { TodayScreen } from "../planner/TodayScreen";
import { WeeklyRecapScreen } from "../planner/WeeklyRecapScreen";
import { SettingsScreen } from "../settings/SettingsScreen";
import type {
  Book,
  Event,
  ListRef,
  ListShare,
  NotificationPrefs,
  PublicListRef,
  TaskForm,
  Transaction,
  Trip,
} from "./records";

// The screens App routes to, with the properties each receives. A screen whose feature has not
// been built yet is the neutral empty screen; each feature registers its own component here.

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- replaced by typed operations
export type Operation = (...args: any[]) => any;

export interface TodayScreenProps {
  name: string;
  tasksToday: Task[];
  tasksTodayReal: Task[];
  openTodayCount: number;
  selfCareOpenToday: boolean;
  overdue: OverduePair[];
  stats: CompletionStats;
  currentStreak: number;
  bannerDismissed: boolean;
  setBannerDismissed: SetState<boolean>;
  nudgeDismissed: boolean;
  setNudgeDismissed: SetState<boolean>;
  nudgeText: string;
  selectedDate: DateKey;
  setSelectedDate: SetState<DateKey>;
  toggleComplete: Operation;
  deleteTask: Operation;
  updateTask: Operation;
  incrementTaskProgress: Operation;
  showForm: boolean;
  setShowForm: SetState<boolean>;
  form: TaskForm;
  setForm: SetState<TaskForm>;
  categories: string[];
  newCategoryDraft: string;
  setNewCategoryDraft: SetState<string>;
  showAddCategory: boolean;
  setShowAddCategory: SetState<boolean>;
  addCategory: Operation;
  addTask: Operation;
  notifPermission: string;
  // Absent until notifications are in the build; the bell shows only with them.
  requestNotifications?: Operation;
  pushSubscribed: boolean;
  toggleNotifications?: Operation;
  showCelebration: boolean;
  setShowCelebration: SetState<boolean>;
}

export interface CalendarScreenProps {
  calendarMode: string;
  setCalendarMode: SetState<string>;
  weekKeys: DateKey[];
  tasks: Task[];
}

export interface GenerateScreenProps {
  aiPrompt: string;
  setAiPrompt: SetState<string>;
  aiLoading: boolean;
  aiError: string;
  aiSuggestions: unknown[];
  generateWithAI: Operation;
  addSuggestion: Operation;
  addAllSuggestions: Operation;
}

export interface ListsScreenProps {
  setActiveListCategory: SetState<string | null>;
  setScreen: SetState<string>;
  listShares: ListShare[];
  setActiveSharedList: SetState<ListShare | null>;
  pendingListInviteId: string | null;
  clearPendingListInvite: () => void;
  acceptListInvite: Operation;
  favoriteLists: ListRef[];
  toggleFavoriteList: Operation;
  publicLists: ListRef[];
  togglePublicList: Operation;
}

export interface TripsEventsScreenProps {
  mode: "trip" | "event";
  tasks: Task[];
  toggleComplete: Operation;
  deleteTask: Operation;
  updateTask: Operation;
  addCategoryTask: Operation;
  containers: Trip[] | Event[];
  addContainer: Operation;
  deleteContainer: Operation;
  onBack: () => void;
  callGenerate: Operation;
  ownerName: string;
}

export interface ReadingListScreenProps {
  books: Book[];
  addBook: Operation;
  updateBookProgress: Operation;
  deleteBook: Operation;
  onBack: () => void;
}

export interface CategoryListScreenProps {
  category: string;
  tasks: Task[];
  toggleComplete: Operation;
  deleteTask: Operation;
  updateTask: Operation;
  incrementTaskProgress: Operation;
  addCategoryTask: Operation;
  onBack: () => void;
  ownerName: string;
}

export interface SharedListScreenProps {
  share: ListShare;
  onBack: () => void;
  onLeave?: () => void;
}

export interface FinanceScreenProps {
  transactions: Transaction[];
  addTransaction: Operation;
  deleteTransaction: Operation;
}

export interface GroupsScreenProps {
  familyNickname: string;
  setFamilyNickname: SetState<string>;
  pendingInviteId: string | null;
  clearPendingInvite: () => void;
}

export interface FriendsScreenProps {
  name: string;
  pendingFriendInviteId: string | null;
  clearPendingFriendInvite: () => void;
  openPublicList: (list: PublicListRef) => void;
}

export interface ChatScreenProps {
  name: string;
  openListInvite: (inviteId: string) => void;
}

export interface WeeklyRecapScreenProps {
  weeklyRecap: WeeklyRecap;
}

export interface ThemesScreenProps {
  themeId: string;
  selectTheme: Operation;
  customThemes: CustomTheme[];
  saveCustomTheme: Operation;
  deleteCustomTheme: Operation;
  setThemeId: SetState<string>;
}

export interface ProfileScreenProps {
  [property: string]: unknown;
  name: string;
  setName: SetState<string>;
  themeName: string;
  setScreen: SetState<string>;
  userEmail: string;
  signOut: () => void;
}

export interface SettingsScreenProps {
  notificationPrefs: NotificationPrefs;
  setNotificationPrefs: SetState<NotificationPrefs>;
  autoClearCompleted: boolean;
  setAutoClearCompleted: SetState<boolean>;
  exportMyData: Operation;
}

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

function Nothing() {
  return null;
}

export const defaultScreens: ScreenRegistry = {
  TodayScreen,
  CalendarScreen,
  GenerateScreen: EmptyScreen,
  ListsScreen: EmptyScreen,
  TripsEventsScreen: EmptyScreen,
  ReadingListScreen: EmptyScreen,
  CategoryListScreen: EmptyScreen,
  SharedListScreen: EmptyScreen,
  FinanceScreen: EmptyScreen,
  GroupsScreen: EmptyScreen,
  FriendsScreen: EmptyScreen,
  ChatScreen: EmptyScreen,
  WeeklyRecapScreen,
  ThemesScreen: EmptyScreen,
  ProfileScreen: EmptyScreen,
  SettingsScreen,
  HelpScreen: EmptyScreen,
  NotificationBell: Nothing,
};
