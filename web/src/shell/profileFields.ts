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

/** What the data export carries of the profile. */
export function exportedProfile({ profile }: AppState) {
  return {
    name: profile.name,
    age: profile.age,
    pronouns: profile.pronouns,
    genderIdentity: profile.genderIdentity,
    familyNickname: profile.familyNickname,
    tagline: profile.tagline,
    timezone: profile.timezone,
    joinDate: profile.joinDate,
  };
}
