// The profile's own fields and onboarding's steps, with its user name and its pictures.
import { useState } from "react";
import type { DateKey } from "../store/dates";
import { resolvedTimeZone } from "../store/dates";
import type { LoadedProfile } from "../backend/dataSource";
import type { StoreClient } from "../store/client";
import type { PictureStorage } from "../backend/pictures";
import { useProfilePictures } from "./useProfilePictures";
import { useUsername } from "./useUsername";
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
  const { loaded: usernameLoaded, ...user } = useUsername(client, userId);
  const [discoverable, setDiscoverable] = useState(false);
  const [publicAge, setPublicAge] = useState(false);
  const [publicPronouns, setPublicPronouns] = useState(false);
  const [publicGenderIdentity, setPublicGenderIdentity] = useState(false);
  const [publicTagline, setPublicTagline] = useState(false);
  const [publicBackground, setPublicBackground] = useState(false);
  const [badgesVisible, setBadgesVisible] = useState(true);
  const [tagline, setTagline] = useState("");
  const { apply: applyPictures, ...pictures } = useProfilePictures(userId, storage);
  const [showAsOthers, setShowAsOthers] = useState(false);

  /** The loaded row's fields; onboarding is done once the row has a name. */
  const apply = (p: LoadedProfile) => {
    if (p.name !== undefined) setName(p.name);
    if (p.age !== undefined) setAge(p.age);
    if (p.pronouns !== undefined) setPronouns(p.pronouns);
    if (p.genderIdentity !== undefined) setGenderIdentity(p.genderIdentity);
    if (p.familyNickname !== undefined) setFamilyNickname(p.familyNickname);
    if (p.username !== undefined) usernameLoaded(p.username);
    if (p.discoverable !== undefined) setDiscoverable(p.discoverable);
    if (p.publicAge !== undefined) setPublicAge(p.publicAge);
    if (p.publicPronouns !== undefined) setPublicPronouns(p.publicPronouns);
    if (p.publicGenderIdentity !== undefined) setPublicGenderIdentity(p.publicGenderIdentity);
    if (p.publicTagline !== undefined) setPublicTagline(p.publicTagline);
    if (p.publicBackground !== undefined) setPublicBackground(p.publicBackground);
    if (p.badgesVisible !== undefined) setBadgesVisible(p.badgesVisible);
    if (p.tagline !== undefined) setTagline(p.tagline);
    applyPictures(p);
    if (p.joinDate) setJoinDate(p.joinDate);
    if (p.timezone) setTimezone(p.timezone);
    setOnboardingStep(p.name ? "done" : "name");
  };

  /** Onboarding's name step: the name is kept and the join date is the day it was given. */
  const nameGiven = (trimmed: string, on: DateKey) => {
    setName(trimmed);
    setJoinDate(on);
    setOnboardingStep("about");
  };

  return {
    name,
    setName,
    nameDraft,
    setNameDraft,
    joinDate,
    timezone,
    setTimezone,
    onboardingStep,
    setOnboardingStep,
    nameGiven,
    age,
    setAge,
    pronouns,
    setPronouns,
    genderIdentity,
    setGenderIdentity,
    familyNickname,
    setFamilyNickname,
    ...user,
    discoverable,
    setDiscoverable,
    publicAge,
    setPublicAge,
    publicPronouns,
    setPublicPronouns,
    publicGenderIdentity,
    setPublicGenderIdentity,
    publicTagline,
    setPublicTagline,
    publicBackground,
    setPublicBackground,
    badgesVisible,
    setBadgesVisible,
    tagline,
    setTagline,
    showAsOthers,
    setShowAsOthers,
    ...pictures,
    apply,
  };
}

export type Profile = ReturnType<typeof useProfile>;

/** The one profile state of the signed-in app, provided by the shell. */
export const [ProfileProvider, useProfileState] = stateContext<Profile>("Profile");
