// The data export: the user's profile fields and collections as a JSON file.

import { type DateKey, todayKey } from "./dates";
import type { Row } from "./client";
import { type CollectionRegistry, collectionKeys, planCollections } from "./collections";

export interface ExportProfile {
  name: string;
  age: string;
  pronouns: string[];
  genderIdentity: string;
  familyNickname: string;
  tagline: string;
  timezone: string;
  joinDate: DateKey;
}

/** The profile, the custom themes, and every collection of the registry under its key. */
export type ExportSource = {
  profile: ExportProfile;
  customThemes: readonly Row[];
} & { readonly [collection: string]: readonly unknown[] | ExportProfile };

export type DataExport = {
  exportedAt: string;
  profile: ExportProfile;
  customThemes: readonly Row[];
} & { [collection: string]: readonly unknown[] | ExportProfile | string };

/**
 * The export object, its keys in the file's order: the moment, the profile, the registry's
 * collections in their order, the custom themes.
 */
export function buildExport(
  source: ExportSource,
  now: Date,
  registry: CollectionRegistry = planCollections,
): DataExport {
  const p = source.profile;
  const data: Record<string, unknown> = {
    exportedAt: now.toISOString(),
    profile: {
      name: p.name,
      age: p.age,
      pronouns: p.pronouns,
      genderIdentity: p.genderIdentity,
      familyNickname: p.familyNickname,
      tagline: p.tagline,
      timezone: p.timezone,
      joinDate: p.joinDate,
    },
  };
  for (const key of collectionKeys(registry)) data[key] = source[key] ?? [];
  data.customThemes = source.customThemes;
  return data as DataExport;
}

export const exportText = (data: DataExport): string => JSON.stringify(data, null, 2);

/** "vantry-export-" + the local date key + ".json". */
export const exportFileName = (today: DateKey): string => `vantry-export-${today}.json`;

export type BlobSaver = (blob: Blob, fileName: string) => void;

/** Make the browser download a file: a temporary object address, a link click, then release. */
export const downloadBlob: BlobSaver = (blob, fileName) => {
  const url = URL.createObjectURL(blob);
  try {
    const link = document.createElement("a");
    link.href = url;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    URL.revokeObjectURL(url);
  }
};

/** Build the file from memory and hand it to `save` (the browser download by default); gives its name. */
export function exportMyData(
  source: ExportSource,
  options: { now?: Date; save?: BlobSaver; registry?: CollectionRegistry } = {},
): string {
  const now = options.now ?? new Date();
  const blob = new Blob([exportText(buildExport(source, now, options.registry))], { type: "application/json" });
  const fileName = exportFileName(todayKey(now));
  (options.save ?? downloadBlob)(blob, fileName);
  return fileName;
}
