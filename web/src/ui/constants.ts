import {
  BarChart3,
  CalendarDays,
  CircleHelp,
  LayoutGrid,
  MessageCircleHeart,
  Palette,
  Settings,
  Sparkles,
  Sun,
  User,
  UserPlus,
  Users,
  Wallet,
  type LucideIcon,
} from "lucide-react";
import { themePresets } from "./theme";

export interface NavItem {
  id: string;
  label: string;
  icon: LucideIcon;
}

export const navItems: readonly NavItem[] = [
  { id: "today", label: "Today", icon: Sun },
  { id: "calendar", label: "Calendar", icon: CalendarDays },
  { id: "generate", label: "Generate", icon: Sparkles },
  { id: "lists", label: "Lists", icon: LayoutGrid },
  { id: "finance", label: "Finance", icon: Wallet },
  { id: "groups", label: "Groups", icon: Users },
  { id: "friends", label: "Friends", icon: UserPlus },
  { id: "chat", label: "Chat", icon: MessageCircleHeart },
  { id: "recap", label: "Recap", icon: BarChart3 },
  { id: "themes", label: "Themes", icon: Palette },
  { id: "profile", label: "Profile", icon: User },
  { id: "settings", label: "Settings", icon: Settings },
  { id: "help", label: "Help", icon: CircleHelp },
];

/** Whether a navigation entry is the current one; a list's detail keeps "Lists" current. */
export function isNavActive(itemId: string, screen: string): boolean {
  return screen === itemId || (itemId === "lists" && screen === "list-detail");
}

export interface ProfileBackgroundPreset {
  id: string;
  label: string;
  css: string;
  size: string;
}

const presetTileSize: Record<string, string> = { leopard: "26px 26px", croc: "18px 18px" };

export const profileBackgroundPresets: readonly ProfileBackgroundPreset[] = themePresets.map((t) => ({
  id: t.id,
  label: t.name,
  css: t.swatch,
  size: presetTileSize[t.id] ?? "cover",
}));

export const genderOptions: readonly string[] = ["Woman", "Man", "Nonbinary", "Prefer not to say"];

export const financeCategories: readonly string[] = [
  "Housing",
  "Business",
  "Food",
  "Transport",
  "Subscriptions",
  "Savings",
  "Health",
  "Fun",
  "Other",
];
