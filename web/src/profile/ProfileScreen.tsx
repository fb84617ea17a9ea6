import { errorColour } from "../ui/looks";
import { PhotoCropper } from "../ui/PhotoCropper";
import { useTheme } from "../ui/ThemeContext";
import { AboutYouCard } from "./AboutYouCard";
import { AccountCard, MemberSinceCard } from "./AccountCards";
import { AsOthersSee, PreviewAsOthersButton } from "./AsOthersSee";
import { AvatarChoices } from "./AvatarChoices";
import { BadgesCard } from "./Badges";
import { BannerCard } from "./BannerCard";
import { GroupNicknameField } from "./GroupNicknameField";
import { uploadFailedText } from "../backend/pictures";
import { ProfileFigures } from "./ProfileFigures";
import { ProfileHeader } from "./ProfileHeader";
import { ProfileLinks } from "./ProfileLinks";
import { TimeZoneCard } from "./TimeZoneCard";
import { useProfileState } from "./useProfile";
import { useProfilePhotos } from "./useProfilePhotos";
import { UsernameCard } from "./UsernameCard";

export function ProfileScreen() {
  const theme = useTheme();
  const { showAsOthers } = useProfileState();
  const photos = useProfilePhotos();
  const crop = photos.cropTarget;
  return (
    <div className="max-w-[42rem] mx-auto px-4 py-8 md:px-8 flex flex-col gap-5" style={{ color: theme.text }}>
      <ProfileHeader onPickAvatar={photos.pick("avatar")} />
      <GroupNicknameField />
      <UsernameCard />
      <BannerCard onPickPhoto={photos.pick("background")} />
      <AvatarChoices />

      {photos.uploadFailed && (
        <p role="alert" className="text-xs" style={{ color: errorColour }}>
          {uploadFailedText}
        </p>
      )}

      <MemberSinceCard />
      <AccountCard />
      <ProfileFigures />
      <BadgesCard />
      <PreviewAsOthersButton />
      <AboutYouCard />
      <TimeZoneCard />
      <ProfileLinks />

      {showAsOthers && <AsOthersSee />}

      {crop && (
        <PhotoCropper
          file={crop.file}
          aspect={crop.target === "avatar" ? 1 : 3}
          shape={crop.target === "avatar" ? "circle" : "rect"}
          title={crop.target === "avatar" ? "Adjust Your Photo" : "Adjust Background Photo"}
          onCancel={photos.cancelCrop}
          onConfirm={photos.confirmCrop}
        />
      )}
    </div>
  );
}
