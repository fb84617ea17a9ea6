export const presetPronouns: readonly string[] = ["She/Her", "He/Him", "They/Them"];

/** Removes the entry when present, else appends it. */
export function togglePronoun(list: readonly string[], entry: string): string[] {
  return list.includes(entry) ? list.filter((p) => p !== entry) : [...list, entry];
}

/** Appends a trimmed custom entry unless it is empty or already held exactly. */
export function addCustomPronoun(list: readonly string[], text: string): string[] {
  const entry = text.trim();
  if (!entry || list.includes(entry)) return [...list];
  return [...list, entry];
}

export function customPronouns(list: readonly string[]): string[] {
  return list.filter((p) => !presetPronouns.includes(p));
}
