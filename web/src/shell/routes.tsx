// The routing table: each screen id with the screen it shows and the properties it receives.
// A row returns null when its condition does not hold (the content column then stays empty).
import type { ReactNode } from "react";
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
import type { PlanLists } from "../store/collections";
import type { Trips } from "../trips/useTrips";
import type { SetState } from "../ui/atoms";
import type { ScreenRegistry } from "./screens";

/** What the rows read: every feature's hook, App's collections and the shell's own values. */
export interface RouteContext {
  S: ScreenRegistry;
  lists: PlanLists;
  planner: Planner;
  profile: Profile;
  settings: Settings;
  themes: Themes;
  listsHome: Lists;
  sharing: Sharing;
  trips: Trips;
  ai: Ai;
  groups: Groups;
  friends: Friends;
  notifications: Notifications;
  setScreen: SetState<string>;
  userEmail: string;
  signOut: () => Promise<void>;
  exportMyData: () => void;
}

type Route = (c: RouteContext) => ReactNode;

function listDetail(c: RouteContext): ReactNode {
  const { S, planner: p, listsHome, lists, trips, ai, profile } = c;
  const category = listsHome.activeListCategory;
  if (!category) return null;
  const onBack = () => c.setScreen("lists");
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
      <S.TripsEventsScreen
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
      <S.ReadingListScreen
        books={lists.books}
        addBook={trips.addBook}
        updateBookProgress={trips.updateBookProgress}
        deleteBook={trips.deleteBook}
        onBack={onBack}
      />
    );
  }
  return (
    <S.CategoryListScreen
      category={category}
      {...taskOps}
      incrementTaskProgress={p.incrementTaskProgress}
      onBack={onBack}
      ownerName={profile.name}
    />
  );
}

export const routes: Record<string, Route> = {
  today: ({ S, planner: p, profile, notifications: n }) => (
    <S.TodayScreen
      name={profile.name}
      tasksToday={p.tasksToday}
      tasksTodayReal={p.figures.tasksTodayReal}
      openTodayCount={p.figures.openTodayCount}
      selfCareOpenToday={p.figures.selfCareOpenToday}
      overdue={p.figures.overdue}
      stats={p.figures.stats}
      currentStreak={p.figures.currentStreak}
      bannerDismissed={p.bannerDismissed}
      setBannerDismissed={p.setBannerDismissed}
      nudgeDismissed={p.nudgeDismissed}
      setNudgeDismissed={p.setNudgeDismissed}
      nudgeText={p.nudgeText}
      selectedDate={p.selectedDate}
      setSelectedDate={p.setSelectedDate}
      toggleComplete={p.toggleComplete}
      deleteTask={p.deleteTask}
      updateTask={p.updateTask}
      incrementTaskProgress={p.incrementTaskProgress}
      showForm={p.showForm}
      setShowForm={p.setShowForm}
      form={p.form}
      setForm={p.setForm}
      categories={p.categories}
      newCategoryDraft={p.newCategoryDraft}
      setNewCategoryDraft={p.setNewCategoryDraft}
      showAddCategory={p.showAddCategory}
      setShowAddCategory={p.setShowAddCategory}
      addCategory={p.addCategory}
      addTask={p.addTask}
      notifPermission={n.notifPermission}
      requestNotifications={n.requestNotifications}
      pushSubscribed={n.pushSubscribed}
      toggleNotifications={n.toggleNotifications}
      showCelebration={p.showCelebration}
      setShowCelebration={p.setShowCelebration}
    />
  ),
  calendar: ({ S, planner: p }) => (
    <S.CalendarScreen calendarMode={p.calendarMode} setCalendarMode={p.setCalendarMode} weekKeys={p.weekKeys} tasks={p.tasks} />
  ),
  generate: ({ S, ai }) => (
    <S.GenerateScreen
      aiPrompt={ai.aiPrompt}
      setAiPrompt={ai.setAiPrompt}
      aiLoading={ai.aiLoading}
      aiError={ai.aiError}
      aiSuggestions={ai.aiSuggestions}
      generateWithAI={ai.generateWithAI}
      addSuggestion={ai.addSuggestion}
      addAllSuggestions={ai.addAllSuggestions}
    />
  ),
  lists: ({ S, listsHome: l, sharing, setScreen }) => (
    <S.ListsScreen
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
  ),
  "list-detail": listDetail,
  "shared-list": ({ S, sharing, setScreen }) => {
    const share = sharing.activeSharedList;
    if (!share) return null;
    return (
      <S.SharedListScreen
        share={share}
        onBack={() => setScreen("lists")}
        onLeave={async () => {
          if (share.id) await sharing.leaveListShare(share.id);
          setScreen("lists");
        }}
      />
    );
  },
  "public-list": ({ S, sharing, setScreen }) => {
    const list = sharing.activePublicList;
    if (!list) return null;
    return <S.SharedListScreen share={{ ...list, permission: "public" }} onBack={() => setScreen("friends")} />;
  },
  finance: ({ S, lists, trips }) => (
    <S.FinanceScreen transactions={lists.transactions} addTransaction={trips.addTransaction} deleteTransaction={trips.deleteTransaction} />
  ),
  groups: ({ S, groups, profile }) => (
    <S.GroupsScreen
      familyNickname={profile.familyNickname}
      setFamilyNickname={profile.setFamilyNickname}
      pendingInviteId={groups.pendingInviteId}
      clearPendingInvite={groups.clearPendingInvite}
    />
  ),
  friends: ({ S, friends, profile, sharing, setScreen }) => (
    <S.FriendsScreen
      name={profile.name}
      pendingFriendInviteId={friends.pendingFriendInviteId}
      clearPendingFriendInvite={friends.clearPendingFriendInvite}
      openPublicList={(list) => {
        sharing.setActivePublicList(list);
        setScreen("public-list");
      }}
    />
  ),
  chat: ({ S, profile, listsHome, setScreen }) => (
    <S.ChatScreen
      name={profile.name}
      openListInvite={(inviteId) => {
        listsHome.setPendingListInviteId(inviteId);
        setScreen("lists");
      }}
    />
  ),
  recap: ({ S, planner }) => <S.WeeklyRecapScreen weeklyRecap={planner.figures.weeklyRecap} />,
  themes: ({ S, themes: t }) => (
    <S.ThemesScreen
      themeId={t.themeId}
      selectTheme={t.selectTheme}
      customThemes={t.customThemes}
      saveCustomTheme={t.saveCustomTheme}
      deleteCustomTheme={t.deleteCustomTheme}
      setThemeId={t.setThemeId}
    />
  ),
  profile: ({ S, profile: p, planner, themes, setScreen, userEmail, signOut }) => (
    <S.ProfileScreen
      name={p.name}
      setName={p.setName}
      avatarUrl={p.avatarUrl}
      avatarChoice={p.avatarChoice}
      uploadAvatarBlob={p.uploadAvatarBlob}
      chooseGeneratedAvatar={p.chooseGeneratedAvatar}
      tagline={p.tagline}
      setTagline={p.setTagline}
      profileBackgroundUrl={p.profileBackgroundUrl}
      profileBackgroundPreset={p.profileBackgroundPreset}
      uploadProfileBackgroundBlob={p.uploadProfileBackgroundBlob}
      setProfileBackgroundUrl={p.setProfileBackgroundUrl}
      chooseBackgroundPreset={p.chooseBackgroundPreset}
      joinDate={p.joinDate}
      stats={planner.figures.stats}
      totalCompletedEver={planner.figures.totalCompletedEver}
      currentStreak={planner.figures.currentStreak}
      graceUsed={planner.figures.graceUsed}
      earnedBadges={planner.figures.earnedBadges}
      badgesVisible={p.badgesVisible}
      setBadgesVisible={p.setBadgesVisible}
      age={p.age}
      setAge={p.setAge}
      pronouns={p.pronouns}
      setPronouns={p.setPronouns}
      genderIdentity={p.genderIdentity}
      setGenderIdentity={p.setGenderIdentity}
      familyNickname={p.familyNickname}
      setFamilyNickname={p.setFamilyNickname}
      timezone={p.timezone}
      setTimezone={p.setTimezone}
      themeName={themes.theme.name}
      setScreen={setScreen}
      showAsOthers={p.showAsOthers}
      setShowAsOthers={p.setShowAsOthers}
      userEmail={userEmail}
      signOut={signOut}
      usernameDraft={p.usernameDraft}
      setUsernameDraft={p.setUsernameDraft}
      usernameSaving={p.usernameSaving}
      usernameError={p.usernameError}
      saveUsername={p.saveUsername}
      discoverable={p.discoverable}
      setDiscoverable={p.setDiscoverable}
      publicAge={p.publicAge}
      setPublicAge={p.setPublicAge}
      publicPronouns={p.publicPronouns}
      setPublicPronouns={p.setPublicPronouns}
      publicGenderIdentity={p.publicGenderIdentity}
      setPublicGenderIdentity={p.setPublicGenderIdentity}
      publicTagline={p.publicTagline}
      setPublicTagline={p.setPublicTagline}
      publicBackground={p.publicBackground}
      setPublicBackground={p.setPublicBackground}
    />
  ),
  settings: ({ S, settings: s, exportMyData }) => (
    <S.SettingsScreen
      notificationPrefs={s.notificationPrefs}
      setNotificationPrefs={s.setNotificationPrefs}
      autoClearCompleted={s.autoClearCompleted}
      setAutoClearCompleted={s.setAutoClearCompleted}
      exportMyData={exportMyData}
    />
  ),
  help: ({ S, userEmail }) => <S.HelpScreen userEmail={userEmail} />,
};

/** The row of `screen`, or nothing for an id the table does not hold. */
export const routeFor = (screen: string): Route | undefined =>
  Object.prototype.hasOwnProperty.call(routes, screen) ? routes[screen] : undefined;
