import { User } from "lucide-react";
import { usePlannerState } from "../planner/usePlanner";
import { useAccount } from "../session/AccountContext";
import { useThemesState } from "../themes/useThemes";
import { useNavigation, type FeatureDescriptor } from "../ui/navigation";
import { ProfileScreen } from "./ProfileScreen";
import { useProfileState } from "./useProfile";

declare module "../ui/navigation" {
  interface ScreenIds {
    profile: true;
  }
}

function Profile() {
  const p = useProfileState();
  const planner = usePlannerState();
  const themes = useThemesState();
  const { setScreen } = useNavigation();
  const { userEmail, signOut } = useAccount();
  return (
    <ProfileScreen
      name={p.name}
      setName={p.setName}
      avatarUrl={p.avatarUrl}
      avatarChoice={p.avatarChoice}
      uploadAvatarBlob={p.uploadAvatarBlob}
      chooseGeneratedAvatar={p.chooseGeneratedAvatar}
      tagline={p.tagline}
      setTagline={p.setTagline}
      profileBackgroundUrl={p.profileBackgroundUrl}
      profileBackgroundPreset={p.profileBackgroundPreset}
      uploadProfileBackgroundBlob={p.uploadProfileBackgroundBlob}
      setProfileBackgroundUrl={p.setProfileBackgroundUrl}
      chooseBackgroundPreset={p.chooseBackgroundPreset}
      joinDate={p.joinDate}
      stats={planner.figures.stats}
      totalCompletedEver={planner.figures.totalCompletedEver}
      currentStreak={planner.figures.currentStreak}
      graceUsed={planner.figures.graceUsed}
      earnedBadges={planner.figures.earnedBadges}
      badgesVisible={p.badgesVisible}
      setBadgesVisible={p.setBadgesVisible}
      age={p.age}
      setAge={p.setAge}
      pronouns={p.pronouns}
      setPronouns={p.setPronouns}
      genderIdentity={p.genderIdentity}
      setGenderIdentity={p.setGenderIdentity}
      familyNickname={p.familyNickname}
      setFamilyNickname={p.setFamilyNickname}
      timezone={p.timezone}
      setTimezone={p.setTimezone}
      themeName={themes.theme.name}
      setScreen={setScreen}
      showAsOthers={p.showAsOthers}
      setShowAsOthers={p.setShowAsOthers}
      userEmail={userEmail}
      signOut={signOut}
      usernameDraft={p.usernameDraft}
      setUsernameDraft={p.setUsernameDraft}
      usernameSaving={p.usernameSaving}
      usernameError={p.usernameError}
      saveUsername={p.saveUsername}
      discoverable={p.discoverable}
      setDiscoverable={p.setDiscoverable}
      publicAge={p.publicAge}
      setPublicAge={p.setPublicAge}
      publicPronouns={p.publicPronouns}
      setPublicPronouns={p.setPublicPronouns}
      publicGenderIdentity={p.publicGenderIdentity}
      setPublicGenderIdentity={p.setPublicGenderIdentity}
      publicTagline={p.publicTagline}
      setPublicTagline={p.setPublicTagline}
      publicBackground={p.publicBackground}
      setPublicBackground={p.setPublicBackground}
    />
  );
}

export const profile: FeatureDescriptor = {
  name: "profile",
  screens: [{ id: "profile", Screen: Profile, nav: { label: "Profile", icon: User, order: 110 } }],
};
