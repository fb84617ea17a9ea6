import type { ComponentType } from "react";
import type { LucideIcon } from "lucide-react";
import { stateContext } from "./stateContext";

/**
 * Every screen id of the app. Each feature adds its own ids beside its descriptor:
 *   declare module "../ui/navigation" { interface ScreenIds { today: true } }
 * so an id is typed everywhere without a list here to keep in step.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- filled in by the features
export interface ScreenIds {}

export type ScreenId = keyof ScreenIds & string;

/** The screen shown and the way to another one. */
export interface Navigation {
  screen: ScreenId;
  setScreen: (screen: ScreenId) => void;
}

export const [NavigationProvider, useNavigation] = stateContext<Navigation>("Navigation");

/** An entry of the main navigation. `order` places it among every feature's entries. */
export interface NavEntry {
  label: string;
  icon: LucideIcon;
  order: number;
}

export interface ScreenEntry {
  id: ScreenId;
  /** Reads its own state from its feature's hooks and the shared providers. */
  Screen: ComponentType;
  nav?: NavEntry;
  /** The navigation entry shown as current while this screen is open (a list's detail keeps "Lists"). */
  navUnder?: ScreenId;
  /** Shows something chosen during the session: never reopened at the next start. */
  sessionOnly?: boolean;
}

/** What a feature folder hands the shell: its screens. */
export interface FeatureDescriptor {
  name: string;
  screens: readonly ScreenEntry[];
}
