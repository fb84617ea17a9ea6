import type { CustomTheme } from "../ui/theme";
import type { Task } from "./plannerStandIns";
import type { Book, Event, ListRef, NotificationPrefs, Transaction, Trip } from "./records";

// The seam between App and the data store: the store reads the backend and hands App values
// already mapped to its state; App applies them and hands the saved fields back.

/** The profile fields App saves, under App's own state names. */
export interface ProfileFields {
  name: string;
  age: string;
  pronouns: string[];
  genderIdentity: string;
  familyNickname: string;
  discoverable: boolean;
  publicAge: boolean;
  publicPronouns: boolean;
  publicGenderIdentity: boolean;
  publicTagline: boolean;
  publicBackground: boolean;
  badgesVisible: boolean;
  notificationPrefs: NotificationPrefs;
  autoClearCompleted: boolean;
  avatarUrl: string;
  avatarChoice: string | null;
  tagline: string;
  themeId: string;
  profileBackgroundUrl: string;
  profileBackgroundPreset: string | null;
  favoriteLists: ListRef[];
  publicLists: ListRef[];
  categories: string[];
  joinDate: string;
  timezone: string;
}

export interface LoadedProfile extends Partial<ProfileFields> {
  username?: string;
}

/**
 * What the first load found. `profile` is null when the user has no profile row; a collection
 * left undefined failed to load and keeps its initial value.
 */
export interface InitialData {
  profile: LoadedProfile | null;
  /** The profile could not be read: neither onboarding nor the profile save may run. */
  profileFailed?: boolean;
  customThemes?: CustomTheme[];
  tasks?: Task[];
  trips?: Trip[];
  events?: Event[];
  books?: Book[];
  transactions?: Transaction[];
}

export type LoadInitialData = (userId: string) => Promise<InitialData>;
export type SaveProfile = (userId: string, fields: ProfileFields) => Promise<void>;

/** Development mode: a demo profile and empty collections, nothing stored. */
export const demoLoadInitialData: LoadInitialData = async () => ({
  profile: { name: "Demo" },
  customThemes: [],
  tasks: [],
  trips: [],
  events: [],
  books: [],
  transactions: [],
});

export const demoSaveProfile: SaveProfile = async () => {};
