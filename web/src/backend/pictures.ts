// Uploads of the photos a profile and a custom theme carry: one new object per upload in the user's
// own folder of the `avatars` bucket, named by kind, and its public address.

export type PictureKind = "avatar" | "banner" | "theme";

/** The part of the backend client's storage API the uploads use. */
export interface PictureStorage {
  from(bucket: string): {
    upload(
      path: string,
      body: Blob,
      options: { upsert: boolean; contentType: string },
    ): PromiseLike<{ data: unknown; error: unknown }>;
    getPublicUrl(path: string): { data: { publicUrl: string } };
  };
}

export const pictureBucket = "avatars";

const prefixes: Record<PictureKind, string> = { avatar: "", banner: "pb-", theme: "bg-" };

export const uploadFailureLines: Record<PictureKind, string> = {
  avatar: "avatar upload failed:",
  banner: "profile background upload failed:",
  theme: "background upload failed:",
};

/** What the screens show when an upload did not land. */
export const uploadFailedText = "The photo could not be uploaded. Please try again.";

export const pictureName = (userId: string, kind: PictureKind, uuid: string) =>
  `${userId}/${prefixes[kind]}${uuid}.jpg`;

export type UploadResult = { ok: true; url: string } | { ok: false };

/**
 * Uploads one cropped photo and gives its public address. Never throws: a refusal, a network failure
 * or an image the cropper could not encode is a failure, logged with the kind's line.
 */
export async function uploadPicture(
  storage: PictureStorage | undefined,
  userId: string,
  kind: PictureKind,
  image: Blob | null,
  newId: () => string = () => crypto.randomUUID(),
): Promise<UploadResult> {
  const fail = (error: unknown): UploadResult => {
    console.error(uploadFailureLines[kind], error);
    return { ok: false };
  };
  if (!image) return fail(new Error("the photo could not be encoded"));
  if (!storage) return fail(new Error("no storage in this build"));
  const name = pictureName(userId, kind, newId());
  try {
    const bucket = storage.from(pictureBucket);
    const { error } = await bucket.upload(name, image, { upsert: true, contentType: "image/jpeg" });
    if (error) return fail(error);
    const url = bucket.getPublicUrl(name).data.publicUrl;
    if (!url) return fail(new Error("no public address"));
    return { ok: true, url };
  } catch (error) {
    return fail(error);
  }
}
