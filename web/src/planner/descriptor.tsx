import { BarChart3, CalendarDays, Sun } from "lucide-react";
import { ShareCard } from "../friends/ShareCard";
import { useNotificationsState } from "../notifications/useNotifications";
import { useProfileState } from "../profile/useProfile";
import type { FeatureDescriptor } from "../ui/navigation";
import { CalendarScreen } from "./CalendarScreen";
import { TodayScreen } from "./TodayScreen";
import { usePlannerState } from "./usePlanner";
import { WeeklyRecapScreen } from "./WeeklyRecapScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    today: true;
    calendar: true;
    recap: true;
  }
}

function Today() {
  const p = usePlannerState();
  const profile = useProfileState();
  const n = useNotificationsState();
  return (
    <TodayScreen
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
      ShareCard={ShareCard}
    />
  );
}

function Calendar() {
  const p = usePlannerState();
  return <CalendarScreen calendarMode={p.calendarMode} setCalendarMode={p.setCalendarMode} weekKeys={p.weekKeys} tasks={p.tasks} />;
}

function Recap() {
  return <WeeklyRecapScreen weeklyRecap={usePlannerState().figures.weeklyRecap} />;
}

export const planner: FeatureDescriptor = {
  name: "planner",
  screens: [
    { id: "today", Screen: Today, nav: { label: "Today", icon: Sun, order: 10 } },
    { id: "calendar", Screen: Calendar, nav: { label: "Calendar", icon: CalendarDays, order: 20 } },
    { id: "recap", Screen: Recap, nav: { label: "Recap", icon: BarChart3, order: 90 } },
  ],
};
