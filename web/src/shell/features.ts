// Every feature of the app, as the shell shows it: one line a feature. Today's screen is in the first
// script; every other screen arrives in a chunk of its own (lazyScreen) when first opened.
import { ai } from "../ai/descriptor";
import { chat } from "../chat/descriptor";
import { finance } from "../finance/descriptor";
import { friends } from "../friends/descriptor";
import { groups } from "../groups/descriptor";
import { help } from "../help/descriptor";
import { lists } from "../lists/descriptor";
import { planner } from "../planner/descriptor";
import { profile } from "../profile/descriptor";
import { settings } from "../settings/descriptor";
import { sharing } from "../sharing/descriptor";
import { themes } from "../themes/descriptor";
import type { FeatureDescriptor, NavEntry, ScreenEntry, ScreenId } from "../ui/navigation";

export const features: readonly FeatureDescriptor[] = [
  planner,
  ai,
  lists,
  sharing,
  finance,
  groups,
  friends,
  chat,
  themes,
  profile,
  settings,
  help,
];

export const screenEntries: ReadonlyMap<ScreenId, ScreenEntry> = new Map(
  features.flatMap((f) => f.screens.map((s) => [s.id, s] as const)),
);

/** The main navigation, in its order. */
export const navEntries: readonly (NavEntry & { id: ScreenId })[] = features
  .flatMap((f) => f.screens.flatMap((s) => (s.nav ? [{ ...s.nav, id: s.id }] : [])))
  .sort((a, b) => a.order - b.order);

/** Whether a navigation entry is the current one while `screen` is open. */
export function isNavActive(entry: ScreenId, screen: ScreenId): boolean {
  return entry === screen || screenEntries.get(screen)?.navUnder === entry;
}
