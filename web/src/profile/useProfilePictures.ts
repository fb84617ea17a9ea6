// The profile's pictures: the photo or generated avatar, and the banner's photo or preset. A photo and
// its alternative exclude each other: choosing one clears the other.
import { useState } from "react";
import type { LoadedProfile } from "../backend/dataSource";
import { uploadPicture, type PictureStorage } from "../backend/pictures";

export function useProfilePictures(userId: string | undefined, storage: PictureStorage | undefined) {
  const [avatarUrl, setAvatarUrl] = useState("");
  const [avatarChoice, setAvatarChoice] = useState<string | null>(null);
  const [profileBackgroundUrl, setProfileBackgroundUrl] = useState("");
  const [profileBackgroundPreset, setProfileBackgroundPreset] = useState<string | null>(null);

  const apply = (p: LoadedProfile) => {
    if (p.avatarUrl !== undefined) setAvatarUrl(p.avatarUrl);
    if (p.avatarChoice !== undefined) setAvatarChoice(p.avatarChoice);
    if (p.profileBackgroundUrl !== undefined) setProfileBackgroundUrl(p.profileBackgroundUrl);
    if (p.profileBackgroundPreset !== undefined) setProfileBackgroundPreset(p.profileBackgroundPreset);
  };

  return {
    avatarUrl,
    avatarChoice,
    profileBackgroundUrl,
    setProfileBackgroundUrl,
    profileBackgroundPreset,
    apply,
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
  };
}
