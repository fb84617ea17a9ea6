import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { useAuth } from "../session/AuthContext";
import { resolveTheme, type CustomTheme } from "../ui/theme";
import {
  backendStore,
  detachedStore,
  storeLoader,
  type InitialData,
  type LoadInitialData,
  type ProfileFields,
  type SaveProfile,
} from "./dataSource";
import {
  bookToRow,
  checkUsername,
  eventToRow,
  exportMyData as exportFile,
  flushAll,
  saveUsername as storeUsername,
  taskToRow,
  transactionToRow,
  tripToRow,
  useCollectionSync,
  useProfileSave,
  type ProfileFields as StoreProfileFields,
  type StoreClient,
} from "../store";
import { inviteKeys, takeInvite } from "./invites";
import { readStoredScreen, storeScreen } from "./lastScreen";
import { Layout } from "./Layout";
import { LoadingScreen } from "./LoadingScreen";
import { Onboarding } from "./Onboarding";
import { defaultCategories, resolvedTimeZone, todayKey, type Task } from "../planner";
import * as planner from "../planner";
import { TodayKeyContext } from "../planner/TodayKey";
import { useTodayKey } from "../planner/useTodayKey";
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
import { ScreenBoundary } from "./ScreenBoundary";
import { defaultScreens, type Operation, type ScreenRegistry } from "./screens";

export interface AppProps {
  /**
   * The backend that App reads and writes: the session's client by default. When only
   * `loadInitialData` is given (screen tests), nothing is written anywhere.
   */
  client?: StoreClient;
  /** Replaces the first load through `client`. */
  loadInitialData?: LoadInitialData;
  /** Replaces the profile update through `client`; sent 600 ms after the last change of a saved field. */
  saveProfile?: SaveProfile;
  /** Screens of the features in this build; the rest stay empty. */
  screens?: Partial<ScreenRegistry>;
}

export const PROFILE_SAVE_DELAY_MS = 600;
/** How long sign-out waits for writes still pending before it ends the session anyway. */
export const SIGN_OUT_FLUSH_MS = 5000;

function notificationPermission(): string {
  return typeof Notification === "undefined" ? "unsupported" : Notification.permission;
}

/** An operation whose feature is not in this build yet. */
function unavailable(name: string): Operation {
  return () => console.warn(`${name} is not available in this build`);
}

const defaultNotificationPrefs: NotificationPrefs = {
  daily_quote: true,
  weekly_recap: true,
  group_events: true,
  daily_quote_hour: 7,
  daily_quote_frequency: "daily",
};

export function App({ client: givenClient, loadInitialData, saveProfile, screens }: AppProps) {
  const auth = useAuth();
  const user = auth?.user ?? null;
  // Fixed for the mount: the syncs and the save are bound to it.
  const [client] = useState<StoreClient>(() => givenClient ?? (loadInitialData ? detachedStore : backendStore));
  const [load] = useState<LoadInitialData>(() => loadInitialData ?? storeLoader(client));
  const S: ScreenRegistry = { ...defaultScreens, ...screens };
  // The one today key every day-based figure reads; it advances at local midnight.
  const today = useTodayKey();
  // The calendar keeps the week the window opened in.
  const [weekKeys] = useState(() => planner.computeWeekKeys(today));

  const [loaded, setLoaded] = useState(false);
  const [name, setName] = useState("");
  const [nameDraft, setNameDraft] = useState("");
  const [joinDate, setJoinDate] = useState(today);
  const [timezone, setTimezone] = useState(resolvedTimeZone);
  const [onboardingStep, setOnboardingStep] = useState<"name" | "about" | "done">("name");
  const [age, setAge] = useState("");
  const [pronouns, setPronouns] = useState<string[]>([]);
  const [genderIdentity, setGenderIdentity] = useState("Prefer not to say");
  const [familyNickname, setFamilyNickname] = useState("");
  const [username, setUsername] = useState("");
  const [usernameDraft, setUsernameDraft] = useState("");
  const [usernameSaving, setUsernameSaving] = useState(false);
  const [usernameError, setUsernameError] = useState("");
  const [discoverable, setDiscoverable] = useState(false);
  const [publicAge, setPublicAge] = useState(false);
  const [publicPronouns, setPublicPronouns] = useState(false);
  const [publicGenderIdentity, setPublicGenderIdentity] = useState(false);
  const [publicTagline, setPublicTagline] = useState(false);
  const [publicBackground, setPublicBackground] = useState(false);
  const [activeListCategory, setActiveListCategory] = useState<string | null>(null);
  const [trips, setTrips] = useState<Trip[]>([]);
  const [events, setEvents] = useState<Event[]>([]);
  const [books, setBooks] = useState<Book[]>([]);
  const [transactions, setTransactions] = useState<Transaction[]>([]);
  const [badgesVisible, setBadgesVisible] = useState(true);
  const [notificationPrefs, setNotificationPrefs] = useState<NotificationPrefs>(defaultNotificationPrefs);
  const [autoClearCompleted, setAutoClearCompleted] = useState(false);
  const [screen, setScreen] = useState(() => readStoredScreen());
  const [avatarUrl, setAvatarUrl] = useState("");
  const [avatarChoice, setAvatarChoice] = useState<string | null>(null);
  const [tagline, setTagline] = useState("");
  const [profileBackgroundUrl, setProfileBackgroundUrl] = useState("");
  const [profileBackgroundPreset, setProfileBackgroundPreset] = useState<string | null>(null);
  const [favoriteLists, setFavoriteLists] = useState<ListRef[]>([]);
  const [publicLists, setPublicLists] = useState<ListRef[]>([]);
  const [activePublicList, setActivePublicList] = useState<PublicListRef | null>(null);
  const [themeId, setThemeId] = useState("suede");
  const [customThemes, setCustomThemes] = useState<CustomTheme[]>([]);
  const [categories, setCategories] = useState<string[]>(() => [...defaultCategories]);
  const [newCategoryDraft, setNewCategoryDraft] = useState("");
  const [showAddCategory, setShowAddCategory] = useState(false);
  const [tasks, setTasks] = useState<Task[]>([]);
  const [selectedDate, setSelectedDate] = useState(today);
  const [calendarMode, setCalendarMode] = useState("weekly");
  const [showForm, setShowForm] = useState(false);
  const [form, setForm] = useState<TaskForm>(() => ({
    name: "",
    category: "Personal",
    urgency: "Medium",
    frequency: "One-time",
    startDate: today,
    dueTime: "",
    targetCount: "",
  }));
  const [pendingInviteId, setPendingInviteId] = useState<string | null>(null);
  const [pendingListInviteId, setPendingListInviteId] = useState<string | null>(null);
  const [pendingFriendInviteId, setPendingFriendInviteId] = useState<string | null>(null);
  const [listShares] = useState<ListShare[]>([]);
  const [activeSharedList, setActiveSharedList] = useState<ListShare | null>(null);
  const [showAsOthers, setShowAsOthers] = useState(false);
  const [bannerDismissed, setBannerDismissed] = useState(false);
  const [showCelebration, setShowCelebration] = useState(false);
  const [nudgeDismissed, setNudgeDismissed] = useState(false);
  const [notifPermission] = useState(notificationPermission);
  const [pushSubscribed] = useState(false);
  const [aiPrompt, setAiPrompt] = useState("");
  const [aiLoading] = useState(false);
  const [aiError] = useState("");
  const [aiSuggestions] = useState<unknown[]>([]);

  const [nudgeText] = useState(() => planner.nudgeText());
  // A failed profile read must neither start onboarding nor overwrite the stored profile.
  const [profileFailed, setProfileFailed] = useState(false);
  const [omitThemeId, setOmitThemeId] = useState(false);
  // What the first load read of each collection (null when that read failed): the syncs' baseline.
  const [loadedLists, setLoadedLists] = useState<Pick<InitialData, "tasks" | "trips" | "events" | "books" | "transactions">>({});
  const loadStarted = useRef(false);

  const applyLoad = (data: InitialData) => {
    const p = data.profile;
    if (p) {
      if (p.name !== undefined) setName(p.name);
      if (p.age !== undefined) setAge(p.age);
      if (p.pronouns !== undefined) setPronouns(p.pronouns);
      if (p.genderIdentity !== undefined) setGenderIdentity(p.genderIdentity);
      if (p.familyNickname !== undefined) setFamilyNickname(p.familyNickname);
      if (p.username !== undefined) {
        setUsername(p.username);
        setUsernameDraft(p.username);
      }
      if (p.discoverable !== undefined) setDiscoverable(p.discoverable);
      if (p.publicAge !== undefined) setPublicAge(p.publicAge);
      if (p.publicPronouns !== undefined) setPublicPronouns(p.publicPronouns);
      if (p.publicGenderIdentity !== undefined) setPublicGenderIdentity(p.publicGenderIdentity);
      if (p.publicTagline !== undefined) setPublicTagline(p.publicTagline);
      if (p.publicBackground !== undefined) setPublicBackground(p.publicBackground);
      if (p.badgesVisible !== undefined) setBadgesVisible(p.badgesVisible);
      if (p.notificationPrefs !== undefined) setNotificationPrefs(p.notificationPrefs);
      if (p.autoClearCompleted !== undefined) setAutoClearCompleted(p.autoClearCompleted);
      if (p.avatarUrl !== undefined) setAvatarUrl(p.avatarUrl);
      if (p.avatarChoice !== undefined) setAvatarChoice(p.avatarChoice);
      if (p.tagline !== undefined) setTagline(p.tagline);
      if (p.themeId !== undefined) setThemeId(p.themeId || "suede");
      if (p.profileBackgroundUrl !== undefined) setProfileBackgroundUrl(p.profileBackgroundUrl);
      if (p.profileBackgroundPreset !== undefined) setProfileBackgroundPreset(p.profileBackgroundPreset);
      if (p.favoriteLists !== undefined) setFavoriteLists(p.favoriteLists);
      if (p.publicLists !== undefined) setPublicLists(p.publicLists);
      if (p.categories !== undefined) setCategories(p.categories.length ? p.categories : [...defaultCategories]);
      if (p.joinDate) setJoinDate(p.joinDate);
      if (p.timezone) setTimezone(p.timezone);
      setOnboardingStep(p.name ? "done" : "name");
      if (data.customThemes) setCustomThemes(data.customThemes);
    }
    if (data.tasks) setTasks(data.tasks);
    if (data.trips) setTrips(data.trips);
    if (data.events) setEvents(data.events);
    if (data.books) setBooks(data.books);
    if (data.transactions) setTransactions(data.transactions);
    // On a retry, a list whose read fails now keeps what an earlier round read: App still holds
    // it unchanged, and an empty baseline would make its sync write every row back.
    setLoadedLists((prev) => ({
      tasks: data.tasks ?? prev.tasks,
      trips: data.trips ?? prev.trips,
      events: data.events ?? prev.events,
      books: data.books ?? prev.books,
      transactions: data.transactions ?? prev.transactions,
    }));
    setOmitThemeId(!!data.omitThemeId);
    setProfileFailed(!!data.profileFailed);
    setLoaded(true);
  };

  // The first load: once per mount, when the user's id is first known, and again on each retry
  // after a failed profile read.
  const userId = user?.id;
  const [loadRound, setLoadRound] = useState(0);
  const retryLoad = () => {
    // Back to the loading screen: the syncs and the save stop, and start again on what this round reads.
    loadStarted.current = false;
    setLoaded(false);
    setLoadRound((n) => n + 1);
  };
  useEffect(() => {
    if (!userId || loadStarted.current) return;
    loadStarted.current = true;
    let alive = true;
    load(userId, { today, isActive: () => alive }).then(
      (data) => {
        if (alive) applyLoad(data);
      },
      (error) => {
        console.error("initial load failed:", error);
        if (alive) applyLoad({ profile: null, profileFailed: true });
      },
    );
    return () => {
      alive = false;
      // Under strict mode's test remount the effect runs again; let it start afresh.
      loadStarted.current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs per user and per retry only
  }, [userId, loadRound]);

  useEffect(() => {
    storeScreen(screen);
  }, [screen]);

  // Invite hand-off, in this order: the last one found decides the screen.
  useEffect(() => {
    if (!loaded) return;
    const group = takeInvite(inviteKeys.group);
    if (group) {
      setPendingInviteId(group);
      setScreen("groups");
    }
    const list = takeInvite(inviteKeys.list);
    if (list) {
      setPendingListInviteId(list);
      setScreen("lists");
    }
    const friend = takeInvite(inviteKeys.friend);
    if (friend) {
      setPendingFriendInviteId(friend);
      setScreen("friends");
    }
  }, [loaded]);

  const savedFields: ProfileFields = {
    name,
    age,
    pronouns,
    genderIdentity,
    familyNickname,
    discoverable,
    publicAge,
    publicPronouns,
    publicGenderIdentity,
    publicTagline,
    publicBackground,
    badgesVisible,
    notificationPrefs,
    autoClearCompleted,
    avatarUrl,
    avatarChoice,
    tagline,
    themeId,
    profileBackgroundUrl,
    profileBackgroundPreset,
    favoriteLists,
    publicLists,
    categories,
    joinDate,
    timezone,
  };
  // An injected save receives App's fields as they are when it is sent.
  const latestFields = useRef({ id: userId ?? "", fields: savedFields });
  latestFields.current = { id: userId ?? "", fields: savedFields };
  const [writeProfile] = useState(() =>
    saveProfile ? async () => (await saveProfile(latestFields.current.id, latestFields.current.fields)) !== false : undefined,
  );

  // The profile save: one write 600 ms after the last change of a saved field. Never while
  // the profile is unread: it would overwrite the stored one with the starting values.
  const profileSave = useProfileSave({
    client,
    userId,
    enabled: loaded && !profileFailed,
    state: savedFields as StoreProfileFields,
    omitThemeId,
    write: writeProfile,
  });

  // Every change of the five collections is carried to its table.
  const syncReady = loaded && !!userId;
  // Rows found deleted elsewhere are dropped through each collection's setter.
  const taskSync = useCollectionSync({ table: "tasks", client, userId, ready: syncReady, loadedRecords: loadedLists.tasks ?? null, toRow: taskToRow, records: tasks, setRecords: setTasks });
  const tripSync = useCollectionSync({ table: "trips", client, userId, ready: syncReady, loadedRecords: loadedLists.trips ?? null, toRow: tripToRow, records: trips, setRecords: setTrips });
  const eventSync = useCollectionSync({ table: "events", client, userId, ready: syncReady, loadedRecords: loadedLists.events ?? null, toRow: eventToRow, records: events, setRecords: setEvents });
  const bookSync = useCollectionSync({ table: "books", client, userId, ready: syncReady, loadedRecords: loadedLists.books ?? null, toRow: bookToRow, records: books, setRecords: setBooks });
  const transactionSync = useCollectionSync({
    table: "transactions",
    client,
    userId,
    ready: syncReady,
    loadedRecords: loadedLists.transactions ?? null,
    toRow: transactionToRow,
    records: transactions,
    setRecords: setTransactions,
  });

  // Sign-out stores what is still pending first: an edit made just before it is not lost.
  const signingOut = useRef(false);
  const signOutAfterWrites = async () => {
    if (signingOut.current) return;
    signingOut.current = true;
    try {
      const landed = await flushAll([taskSync, tripSync, eventSync, bookSync, transactionSync, profileSave], SIGN_OUT_FLUSH_MS);
      if (!landed) console.error("sign-out: some changes could not be stored");
    } finally {
      signingOut.current = false;
    }
    await auth?.signOut();
  };

  // The store itself sends what is pending as the page goes away (one keepalive batch).

  // A theme picked by the user replaces a stored theme id that the save was leaving alone.
  const pickThemeId: typeof setThemeId = (value) => {
    setOmitThemeId(false);
    setThemeId(value);
  };

  const saveUsername = async () => {
    if (!userId) return;
    const draft = usernameDraft;
    setUsernameError("");
    const sends = checkUsername(draft, username).action === "save";
    if (sends) setUsernameSaving(true);
    const result = await storeUsername(client, userId, draft, username);
    if (sends) setUsernameSaving(false);
    setUsername(result.username);
    setUsernameError(result.error);
  };

  const exportMyData = () =>
    exportFile({
      profile: { name, age, pronouns, genderIdentity, familyNickname, tagline, timezone, joinDate },
      tasks,
      trips,
      events,
      books,
      transactions,
      customThemes: customThemes as unknown as Record<string, unknown>[],
    });

  const theme = resolveTheme(themeId, customThemes);

  // Task operations build on the latest list, so several started together all apply.
  const toggleComplete = (id: string, day: string) => setTasks((prev) => planner.toggleComplete(prev, id, day));
  const deleteTask = (id: string) => setTasks((prev) => planner.deleteTask(prev, id));
  const updateTask = (id: string, fields: Partial<Omit<Task, "id">>) =>
    setTasks((prev) => planner.updateTask(prev, id, fields));
  const incrementTaskProgress = (id: string, day: string, delta: number) =>
    setTasks((prev) => planner.incrementTaskProgress(prev, id, day, delta));
  const addCategoryTask = (category: string, fields: planner.CategoryTaskFields) =>
    setTasks((prev) => planner.addCategoryTask(prev, category, fields, today));
  const addTask = (e?: FormEvent) => {
    e?.preventDefault();
    const task = planner.taskFromForm(form, today);
    if (!task) return;
    setTasks((prev) => [...prev, task]);
    setForm(planner.resetTaskForm(form, today));
    setShowForm(false);
  };
  const addCategory = () => {
    const { categories: next, selected } = planner.addCategory(categories, newCategoryDraft);
    if (selected) {
      setCategories(next);
      setForm((f) => ({ ...f, category: selected }));
    }
    setNewCategoryDraft("");
    setShowAddCategory(false);
  };

  const figures = useMemo(() => planner.plannerFigures(tasks, today), [tasks, today]);
  const tasksToday = useMemo(() => planner.tasksOn(tasks, selectedDate), [tasks, selectedDate]);

  // All-done celebration: once when today's tasks are all done, re-armed when one opens again.
  const celebratedRef = useRef(false);
  const todayCount = figures.tasksTodayReal.length;
  useEffect(() => {
    const step = planner.celebrationStep(celebratedRef.current, todayCount, figures.openTodayCount);
    celebratedRef.current = step.celebrated;
    if (step.show) setShowCelebration(true);
  }, [todayCount, figures.openTodayCount]);

  // Auto-clear of finished one-time tasks of past days.
  useEffect(() => {
    if (!loaded || !autoClearCompleted) return;
    setTasks((prev) => planner.autoClear(prev, today));
  }, [loaded, autoClearCompleted, tasks, today]);

  if (!loaded) return <LoadingScreen />;

  if (profileFailed) {
    return <ProfileUnavailable onRetry={retryLoad} />;
  }

  if (onboardingStep !== "done") {
    return (
      <Onboarding
        step={onboardingStep}
        nameDraft={nameDraft}
        setNameDraft={setNameDraft}
        onName={(trimmed) => {
          setName(trimmed);
          setJoinDate(todayKey());
          setOnboardingStep("about");
        }}
        age={age}
        setAge={setAge}
        pronouns={pronouns}
        setPronouns={setPronouns}
        genderIdentity={genderIdentity}
        setGenderIdentity={setGenderIdentity}
        onDone={() => setOnboardingStep("done")}
      />
    );
  }

  const { stats, currentStreak } = figures;
  const op = unavailable;
  const toList = () => setScreen("lists");

  const route = () => {
    switch (screen) {
      case "today":
        return (
          <S.TodayScreen
            name={name}
            tasksToday={tasksToday}
            tasksTodayReal={figures.tasksTodayReal}
            openTodayCount={figures.openTodayCount}
            selfCareOpenToday={figures.selfCareOpenToday}
            overdue={figures.overdue}
            stats={stats}
            currentStreak={currentStreak}
            bannerDismissed={bannerDismissed}
            setBannerDismissed={setBannerDismissed}
            nudgeDismissed={nudgeDismissed}
            setNudgeDismissed={setNudgeDismissed}
            nudgeText={nudgeText}
            selectedDate={selectedDate}
            setSelectedDate={setSelectedDate}
            toggleComplete={toggleComplete}
            deleteTask={deleteTask}
            updateTask={updateTask}
            incrementTaskProgress={incrementTaskProgress}
            showForm={showForm}
            setShowForm={setShowForm}
            form={form}
            setForm={setForm}
            categories={categories}
            newCategoryDraft={newCategoryDraft}
            setNewCategoryDraft={setNewCategoryDraft}
            showAddCategory={showAddCategory}
            setShowAddCategory={setShowAddCategory}
            addCategory={addCategory}
            addTask={addTask}
            notifPermission={notifPermission}
            pushSubscribed={pushSubscribed}
            showCelebration={showCelebration}
            setShowCelebration={setShowCelebration}
          />
        );
      case "calendar":
        return (
          <S.CalendarScreen
            calendarMode={calendarMode}
            setCalendarMode={setCalendarMode}
            weekKeys={weekKeys}
            tasks={tasks}
          />
        );
      case "generate":
        return (
          <S.GenerateScreen
            aiPrompt={aiPrompt}
            setAiPrompt={setAiPrompt}
            aiLoading={aiLoading}
            aiError={aiError}
            aiSuggestions={aiSuggestions}
            generateWithAI={op("generateWithAI")}
            addSuggestion={op("addSuggestion")}
            addAllSuggestions={op("addAllSuggestions")}
          />
        );
      case "lists":
        return (
          <S.ListsScreen
            setActiveListCategory={setActiveListCategory}
            setScreen={setScreen}
            listShares={listShares}
            setActiveSharedList={setActiveSharedList}
            pendingListInviteId={pendingListInviteId}
            clearPendingListInvite={() => setPendingListInviteId(null)}
            acceptListInvite={op("acceptListInvite")}
            favoriteLists={favoriteLists}
            toggleFavoriteList={op("toggleFavoriteList")}
            publicLists={publicLists}
            togglePublicList={op("togglePublicList")}
          />
        );
      case "list-detail": {
        if (!activeListCategory) return null;
        if (activeListCategory === "Travel" || activeListCategory === "Events") {
          const trip = activeListCategory === "Travel";
          return (
            <S.TripsEventsScreen
              mode={trip ? "trip" : "event"}
              tasks={tasks}
              toggleComplete={toggleComplete}
              deleteTask={deleteTask}
              updateTask={updateTask}
              addCategoryTask={addCategoryTask}
              containers={trip ? trips : events}
              addContainer={trip ? op("addTrip") : op("addEvent")}
              deleteContainer={trip ? op("deleteTrip") : op("deleteEvent")}
              onBack={toList}
              callGenerate={op("callGenerate")}
              ownerName={name}
            />
          );
        }
        if (activeListCategory === "Reading") {
          return (
            <S.ReadingListScreen
              books={books}
              addBook={op("addBook")}
              updateBookProgress={op("updateBookProgress")}
              deleteBook={op("deleteBook")}
              onBack={toList}
            />
          );
        }
        return (
          <S.CategoryListScreen
            category={activeListCategory}
            tasks={tasks}
            toggleComplete={toggleComplete}
            deleteTask={deleteTask}
            updateTask={updateTask}
            incrementTaskProgress={incrementTaskProgress}
            addCategoryTask={addCategoryTask}
            onBack={toList}
            ownerName={name}
          />
        );
      }
      case "shared-list": {
        if (!activeSharedList) return null;
        const leave = op("leaveListShare");
        return (
          <S.SharedListScreen
            share={activeSharedList}
            onBack={toList}
            onLeave={async () => {
              await leave(activeSharedList.id);
              setScreen("lists");
            }}
          />
        );
      }
      case "public-list":
        if (!activePublicList) return null;
        return (
          <S.SharedListScreen
            share={{ ...activePublicList, permission: "public" }}
            onBack={() => setScreen("friends")}
          />
        );
      case "finance":
        return (
          <S.FinanceScreen
            transactions={transactions}
            addTransaction={op("addTransaction")}
            deleteTransaction={op("deleteTransaction")}
          />
        );
      case "groups":
        return (
          <S.GroupsScreen
            familyNickname={familyNickname}
            setFamilyNickname={setFamilyNickname}
            pendingInviteId={pendingInviteId}
            clearPendingInvite={() => setPendingInviteId(null)}
          />
        );
      case "friends":
        return (
          <S.FriendsScreen
            name={name}
            pendingFriendInviteId={pendingFriendInviteId}
            clearPendingFriendInvite={() => setPendingFriendInviteId(null)}
            openPublicList={(list) => {
              setActivePublicList(list);
              setScreen("public-list");
            }}
          />
        );
      case "chat":
        return (
          <S.ChatScreen
            name={name}
            openListInvite={(inviteId) => {
              setPendingListInviteId(inviteId);
              setScreen("lists");
            }}
          />
        );
      case "recap":
        return <S.WeeklyRecapScreen weeklyRecap={figures.weeklyRecap} />;
      case "themes":
        return (
          <S.ThemesScreen
            themeId={themeId}
            selectTheme={op("selectTheme")}
            customThemes={customThemes}
            saveCustomTheme={op("saveCustomTheme")}
            deleteCustomTheme={op("deleteCustomTheme")}
            setThemeId={pickThemeId}
          />
        );
      case "profile":
        return (
          <S.ProfileScreen
            name={name}
            setName={setName}
            avatarUrl={avatarUrl}
            avatarChoice={avatarChoice}
            uploadAvatarBlob={op("uploadAvatarBlob")}
            chooseGeneratedAvatar={op("chooseGeneratedAvatar")}
            tagline={tagline}
            setTagline={setTagline}
            profileBackgroundUrl={profileBackgroundUrl}
            profileBackgroundPreset={profileBackgroundPreset}
            uploadProfileBackgroundBlob={op("uploadProfileBackgroundBlob")}
            setProfileBackgroundUrl={setProfileBackgroundUrl}
            chooseBackgroundPreset={op("chooseBackgroundPreset")}
            joinDate={joinDate}
            stats={stats}
            totalCompletedEver={figures.totalCompletedEver}
            currentStreak={currentStreak}
            graceUsed={figures.graceUsed}
            earnedBadges={figures.earnedBadges}
            badgesVisible={badgesVisible}
            setBadgesVisible={setBadgesVisible}
            age={age}
            setAge={setAge}
            pronouns={pronouns}
            setPronouns={setPronouns}
            genderIdentity={genderIdentity}
            setGenderIdentity={setGenderIdentity}
            familyNickname={familyNickname}
            setFamilyNickname={setFamilyNickname}
            timezone={timezone}
            setTimezone={setTimezone}
            themeName={theme.name}
            setScreen={setScreen}
            showAsOthers={showAsOthers}
            setShowAsOthers={setShowAsOthers}
            userEmail={user?.email ?? ""}
            signOut={signOutAfterWrites}
            usernameDraft={usernameDraft}
            setUsernameDraft={setUsernameDraft}
            usernameSaving={usernameSaving}
            usernameError={usernameError}
            saveUsername={saveUsername}
            discoverable={discoverable}
            setDiscoverable={setDiscoverable}
            publicAge={publicAge}
            setPublicAge={setPublicAge}
            publicPronouns={publicPronouns}
            setPublicPronouns={setPublicPronouns}
            publicGenderIdentity={publicGenderIdentity}
            setPublicGenderIdentity={setPublicGenderIdentity}
            publicTagline={publicTagline}
            setPublicTagline={setPublicTagline}
            publicBackground={publicBackground}
            setPublicBackground={setPublicBackground}
          />
        );
      case "settings":
        return (
          <S.SettingsScreen
            notificationPrefs={notificationPrefs}
            setNotificationPrefs={setNotificationPrefs}
            autoClearCompleted={autoClearCompleted}
            setAutoClearCompleted={setAutoClearCompleted}
            exportMyData={exportMyData}
          />
        );
      case "help":
        return <S.HelpScreen userEmail={user?.email ?? ""} />;
      default:
        return null;
    }
  };

  return (
    <Layout
      theme={theme}
      screen={screen}
      setScreen={setScreen}
      name={name}
      avatarUrl={avatarUrl}
      avatarChoice={avatarChoice}
      timezone={timezone}
      signOut={() => void signOutAfterWrites()}
      NotificationBell={S.NotificationBell}
    >
      <ScreenBoundary key={screen}>
        <TodayKeyContext.Provider value={today}>{route()}</TodayKeyContext.Provider>
      </ScreenBoundary>
    </Layout>
  );
}

function ProfileUnavailable({ onRetry }: { onRetry: () => void }) {
  // Shown instead of onboarding when the profile could not be read; the retry runs the first load again.
  return (
    <div
      className="min-h-screen flex flex-col items-center justify-center gap-4 p-6 text-center"
      style={{ background: "#1B1716", color: "#F2E7DA", fontFamily: "Jost, sans-serif" }}
    >
      <p className="text-sm" style={{ color: "#E0A9A9" }}>
        Your profile could not be loaded.
      </p>
      <button
        type="button"
        onClick={onRetry}
        className="px-4 py-2 text-xs uppercase tracking-widest rounded-sm"
        style={{ background: "#C09373", color: "#1B1716", fontFamily: "DM Mono, monospace" }}
      >
        Retry
      </button>
    </div>
  );
}
