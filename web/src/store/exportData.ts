// The data export: the user's profile fields and collections as a JSON file.

import { type DateKey, todayKey } from "../planner/dates";
import type { Task } from "../planner/tasks";
import type { Row } from "./client";
import type { Book, Event, Transaction, Trip } from "./mappers";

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

export interface ExportSource {
  profile: ExportProfile;
  tasks: readonly Task[];
  trips: readonly Trip[];
  events: readonly Event[];
  books: readonly Book[];
  transactions: readonly Transaction[];
  customThemes: readonly Row[];
}

export interface DataExport {
  exportedAt: string;
  profile: ExportProfile;
  tasks: readonly Task[];
  trips: readonly Trip[];
  events: readonly Event[];
  books: readonly Book[];
  transactions: readonly Transaction[];
  customThemes: readonly Row[];
}

/** The export object, its keys in the file's order. */
export function buildExport(source: ExportSource, now: Date): DataExport {
  const p = source.profile;
  return {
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
    tasks: source.tasks,
    trips: source.trips,
    events: source.events,
    books: source.books,
    transactions: source.transactions,
    customThemes: source.customThemes,
  };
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

/** Build the file from memory and hand it to `save` (the browser download by default). */
export function exportMyData(source: ExportSource, options: { now?: Date; save?: BlobSaver } = {}): void {
  const now = options.now ?? new Date();
  const blob = new Blob([exportText(buildExport(source, now))], { type: "application/json" });
  (options.save ?? downloadBlob)(blob, exportFileName(todayKey(now)));
}
