import { BarChart3, CalendarDays, Sun } from "lucide-react";
import type { FeatureDescriptor } from "../ui/navigation";
import { CalendarScreen } from "./CalendarScreen";
import { TodayScreen } from "./TodayScreen";
import { WeeklyRecapScreen } from "./WeeklyRecapScreen";

declare module "../ui/navigation" {
  interface ScreenIds {
    today: true;
    calendar: true;
    recap: true;
  }
}

export const planner: FeatureDescriptor = {
  name: "planner",
  screens: [
    { id: "today", Screen: TodayScreen, nav: { label: "Today", icon: Sun, order: 10 } },
    { id: "calendar", Screen: CalendarScreen, nav: { label: "Calendar", icon: CalendarDays, order: 20 } },
    { id: "recap", Screen: WeeklyRecapScreen, nav: { label: "Recap", icon: BarChart3, order: 90 } },
  ],
};
