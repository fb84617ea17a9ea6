// The profile's photo picks: the file waiting in the cropper, what it is for, and whether the last
// upload failed.
import { useState, type ChangeEvent } from "react";
import { useProfileState } from "./useProfile";

export type PhotoTarget = "avatar" | "background";
type CropTarget = { file: File; target: PhotoTarget };

export function useProfilePhotos() {
  const { uploadAvatarBlob, uploadProfileBackgroundBlob } = useProfileState();
  const [cropTarget, setCropTarget] = useState<CropTarget | null>(null);
  const [uploadFailed, setUploadFailed] = useState(false);

  const pick = (target: PhotoTarget) => (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (file) setCropTarget({ file, target });
  };

  const confirmCrop = async (image: Blob | null) => {
    if (!cropTarget) return;
    setUploadFailed(false);
    try {
      const stored =
        cropTarget.target === "avatar" ? await uploadAvatarBlob(image) : await uploadProfileBackgroundBlob(image);
      if (!stored) setUploadFailed(true);
    } catch {
      setUploadFailed(true);
    } finally {
      setCropTarget(null);
    }
  };

  return { cropTarget, uploadFailed, pick, confirmCrop, cancelCrop: () => setCropTarget(null) };
}
