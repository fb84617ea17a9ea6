// The profile fields the save writes, gathered from the features that own them.
import type { ProfileFields } from "../backend/dataSource";
import type { AppState } from "./useAppState";

export function savedFields({ profile, settings, themes, listsHome, planner }: AppState): ProfileFields {
  return {
    name: profile.name,
    age: profile.age,
    pronouns: profile.pronouns,
    genderIdentity: profile.genderIdentity,
    familyNickname: profile.familyNickname,
    discoverable: profile.discoverable,
    publicAge: profile.publicAge,
    publicPronouns: profile.publicPronouns,
    publicGenderIdentity: profile.publicGenderIdentity,
    publicTagline: profile.publicTagline,
    publicBackground: profile.publicBackground,
    badgesVisible: profile.badgesVisible,
    notificationPrefs: settings.notificationPrefs,
    autoClearCompleted: settings.autoClearCompleted,
    avatarUrl: profile.avatarUrl,
    avatarChoice: profile.avatarChoice,
    tagline: profile.tagline,
    themeId: themes.themeId,
    profileBackgroundUrl: profile.profileBackgroundUrl,
    profileBackgroundPreset: profile.profileBackgroundPreset,
    favoriteLists: listsHome.favoriteLists,
    publicLists: listsHome.publicLists,
    categories: planner.categories,
    joinDate: profile.joinDate,
    timezone: profile.timezone,
  };
}

/** The profile fields the data export carries. */
const exportedFields = [
  "name",
  "age",
  "pronouns",
  "genderIdentity",
  "familyNickname",
  "tagline",
  "timezone",
  "joinDate",
] as const;

type ExportedProfile = Pick<ProfileFields, (typeof exportedFields)[number]>;

/** What the data export carries of the profile: those of the saved fields. */
export function exportedProfile(state: AppState): ExportedProfile {
  const fields = savedFields(state);
  return Object.fromEntries(exportedFields.map((k) => [k, fields[k]])) as ExportedProfile;
}
