// The profile's own fields, onboarding's steps and the user-name save.
import { useState } from "react";
import type { DateKey } from "../store/dates";
import { resolvedTimeZone } from "../store/dates";
import type { LoadedProfile } from "../backend/dataSource";
import type { StoreClient } from "../store/client";
import { uploadPicture, type PictureStorage } from "./pictures";
import { checkUsername, saveUsername as storeUsername } from "../store/username";
import { stateContext } from "../ui/stateContext";

export type OnboardingStep = "name" | "about" | "done";

export function useProfile({
  client,
  userId,
  today,
  storage,
}: {
  client: StoreClient;
  userId: string | undefined;
  today: DateKey;
  storage?: PictureStorage;
}) {
  const [name, setName] = useState("");
  const [nameDraft, setNameDraft] = useState("");
  const [joinDate, setJoinDate] = useState(today);
  const [timezone, setTimezone] = useState(resolvedTimeZone);
  const [onboardingStep, setOnboardingStep] = useState<OnboardingStep>("name");
  const [age, setAge] = useState("");
  const [pronouns, setPronouns] = useState<string[]>([]);
  const [genderIdentity, setGenderIdentity] = useState("Prefer not to say");
  const [familyNickname, setFamilyNickname] = useState("");
  const [username, setUsername] = useState("");
  const [usernameDraft, setUsernameDraft] = useState("");
  const [usernameSaving, setUsernameSaving] = useState(false);
  const [usernameError, setUsernameError] = useState("");
  const [discoverable, setDiscoverable] = useState(false);
  const [publicAge, setPublicAge] = useState(false);
  const [publicPronouns, setPublicPronouns] = useState(false);
  const [publicGenderIdentity, setPublicGenderIdentity] = useState(false);
  const [publicTagline, setPublicTagline] = useState(false);
  const [publicBackground, setPublicBackground] = useState(false);
  const [badgesVisible, setBadgesVisible] = useState(true);
  const [avatarUrl, setAvatarUrl] = useState("");
  const [avatarChoice, setAvatarChoice] = useState<string | null>(null);
  const [tagline, setTagline] = useState("");
  const [profileBackgroundUrl, setProfileBackgroundUrl] = useState("");
  const [profileBackgroundPreset, setProfileBackgroundPreset] = useState<string | null>(null);
  const [showAsOthers, setShowAsOthers] = useState(false);

  /** The loaded row's fields; onboarding is done once the row has a name. */
  const apply = (p: LoadedProfile) => {
    if (p.name !== undefined) setName(p.name);
    if (p.age !== undefined) setAge(p.age);
    if (p.pronouns !== undefined) setPronouns(p.pronouns);
    if (p.genderIdentity !== undefined) setGenderIdentity(p.genderIdentity);
    if (p.familyNickname !== undefined) setFamilyNickname(p.familyNickname);
    if (p.username !== undefined) {
      setUsername(p.username);
      setUsernameDraft(p.username);
    }
    if (p.discoverable !== undefined) setDiscoverable(p.discoverable);
    if (p.publicAge !== undefined) setPublicAge(p.publicAge);
    if (p.publicPronouns !== undefined) setPublicPronouns(p.publicPronouns);
    if (p.publicGenderIdentity !== undefined) setPublicGenderIdentity(p.publicGenderIdentity);
    if (p.publicTagline !== undefined) setPublicTagline(p.publicTagline);
    if (p.publicBackground !== undefined) setPublicBackground(p.publicBackground);
    if (p.badgesVisible !== undefined) setBadgesVisible(p.badgesVisible);
    if (p.avatarUrl !== undefined) setAvatarUrl(p.avatarUrl);
    if (p.avatarChoice !== undefined) setAvatarChoice(p.avatarChoice);
    if (p.tagline !== undefined) setTagline(p.tagline);
    if (p.profileBackgroundUrl !== undefined) setProfileBackgroundUrl(p.profileBackgroundUrl);
    if (p.profileBackgroundPreset !== undefined) setProfileBackgroundPreset(p.profileBackgroundPreset);
    if (p.joinDate) setJoinDate(p.joinDate);
    if (p.timezone) setTimezone(p.timezone);
    setOnboardingStep(p.name ? "done" : "name");
  };

  const saveUsername = async () => {
    if (!userId) return;
    const draft = usernameDraft;
    setUsernameError("");
    const sends = checkUsername(draft, username).action === "save";
    if (sends) setUsernameSaving(true);
    const result = await storeUsername(client, userId, draft, username);
    if (sends) setUsernameSaving(false);
    setUsername(result.username);
    setUsernameError(result.error);
  };

  /** Onboarding's name step: the name is kept and the join date is the day it was given. */
  const nameGiven = (trimmed: string, on: DateKey) => {
    setName(trimmed);
    setJoinDate(on);
    setOnboardingStep("about");
  };

  return {
    name, setName, nameDraft, setNameDraft, joinDate, timezone, setTimezone, onboardingStep, setOnboardingStep, nameGiven,
    age, setAge, pronouns, setPronouns, genderIdentity, setGenderIdentity, familyNickname, setFamilyNickname,
    username, usernameDraft, setUsernameDraft, usernameSaving, usernameError, saveUsername,
    discoverable, setDiscoverable, publicAge, setPublicAge, publicPronouns, setPublicPronouns,
    publicGenderIdentity, setPublicGenderIdentity, publicTagline, setPublicTagline, publicBackground, setPublicBackground,
    badgesVisible, setBadgesVisible, avatarUrl, avatarChoice, tagline, setTagline,
    profileBackgroundUrl, setProfileBackgroundUrl, profileBackgroundPreset, showAsOthers, setShowAsOthers,
    chooseGeneratedAvatar: (id: string) => {
      setAvatarChoice(id);
      setAvatarUrl("");
    },
    chooseBackgroundPreset: (id: string | null) => {
      setProfileBackgroundPreset(id);
      setProfileBackgroundUrl("");
    },
    /** Resolves true when the photo is stored and in use; a failure changes nothing. */
    uploadAvatarBlob: async (image: Blob | null): Promise<boolean> => {
      if (!userId) return false;
      const done = await uploadPicture(storage, userId, "avatar", image);
      if (!done.ok) return false;
      setAvatarUrl(done.url);
      setAvatarChoice(null);
      return true;
    },
    uploadProfileBackgroundBlob: async (image: Blob | null): Promise<boolean> => {
      if (!userId) return false;
      const done = await uploadPicture(storage, userId, "banner", image);
      if (!done.ok) return false;
      setProfileBackgroundUrl(done.url);
      setProfileBackgroundPreset(null);
      return true;
    },
    apply,
  };
}

export type Profile = ReturnType<typeof useProfile>;

/** The one profile state of the signed-in app, provided by the shell. */
export const [ProfileProvider, useProfileState] = stateContext<Profile>("Profile");
