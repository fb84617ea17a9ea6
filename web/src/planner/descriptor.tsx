import { BarChart3, CalendarDays, Sun } from "lucide-react";
import { lazyScreen } from "../ui/lazyScreen";
import type { FeatureDescriptor } from "../ui/navigation";
import { TodayScreen } from "./TodayScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    today: true;
    calendar: true;
    recap: true;
  }
}

const CalendarScreen = lazyScreen(() => import("./CalendarScreen").then((m) => m.CalendarScreen));
const WeeklyRecapScreen = lazyScreen(() => import("./WeeklyRecapScreen").then((m) => m.WeeklyRecapScreen));

export const planner: FeatureDescriptor = {
  name: "planner",
  screens: [
    { id: "today", Screen: TodayScreen, nav: { label: "Today", icon: Sun, order: 10 } },
    { id: "calendar", Screen: CalendarScreen, nav: { label: "Calendar", icon: CalendarDays, order: 20 } },
    { id: "recap", Screen: WeeklyRecapScreen, nav: { label: "Recap", icon: BarChart3, order: 90 } },
  ],
};
