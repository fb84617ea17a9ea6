export const presetPronouns: readonly string[] = ["She/Her", "He/Him", "They/Them"];

/** What the database keeps: at most this many entries, each at most this long. */
export const maxPronouns = 10;
export const pronounMaxLength = 40;

/** Removes the entry when present, else appends it while there is room. */
export function togglePronoun(list: readonly string[], entry: string): string[] {
  if (list.includes(entry)) return list.filter((p) => p !== entry);
  return list.length < maxPronouns ? [...list, entry] : [...list];
}

/** Appends a trimmed custom entry unless it is empty, too long, already held exactly, or there is no room. */
export function addCustomPronoun(list: readonly string[], text: string): string[] {
  const entry = text.trim();
  if (!entry || entry.length > pronounMaxLength || list.includes(entry) || list.length >= maxPronouns) return [...list];
  return [...list, entry];
}

export function customPronouns(list: readonly string[]): string[] {
  return list.filter((p) => !presetPronouns.includes(p));
}
