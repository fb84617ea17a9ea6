// AI suggestions: reading the reply, and turning chosen suggestions into tasks.
import type { DateKey } from "../store/dates";
import {
  defaultCategories,
  defaultFrequencies,
  newTask,
  randomId,
  urgencies,
  type NewId,
  type Task,
} from "../store/tasks";

/** One suggestion of the reply, with the fields the server sent as text (others absent). */
export interface Suggestion {
  name: string;
  category?: string;
  urgency?: string;
  frequency?: string;
}

export const aiRequestKinds = ["tasks", "checklist"] as const;
export type AiRequestKind = (typeof aiRequestKinds)[number];
export type CallGenerate = (kind: AiRequestKind, prompt: string, eventName?: string) => Promise<Suggestion[]>;

export const isObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);
const textOf = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);

/** The usable elements of a reply's list: objects with a non-blank text name (trimmed). */
export function readSuggestions(list: unknown[]): Suggestion[] {
  const out: Suggestion[] = [];
  for (const element of list) {
    if (!isObject(element) || typeof element.name !== "string") continue;
    const name = element.name.trim();
    if (!name) continue;
    const s: Suggestion = { name };
    for (const key of ["category", "urgency", "frequency"] as const) {
      const value = textOf(element[key]);
      if (value !== undefined) s[key] = value;
    }
    out.push(s);
  }
  return out;
}

/** The category a suggestion's task is filed under, and whether the user's list gains it. */
export function suggestionCategory(categories: readonly string[], raw: unknown): { category: string; added: boolean } {
  const name = typeof raw === "string" ? raw.trim() : "";
  if (!name) return { category: "Personal", added: false };
  const folded = name.toLowerCase();
  const existing = categories.find((c) => c.toLowerCase() === folded);
  if (existing !== undefined) return { category: existing, added: false };
  const known = defaultCategories.find((c) => c.toLowerCase() === folded);
  return { category: known ?? name, added: true };
}

export function suggestionToTask(s: Suggestion, category: string, today: DateKey, newId: NewId = randomId): Task {
  const urgency = (urgencies as readonly string[]).includes(s.urgency ?? "") ? (s.urgency as string) : "Medium";
  const frequency = (defaultFrequencies as readonly string[]).includes(s.frequency ?? "")
    ? (s.frequency as string)
    : "One-time";
  return newTask({ name: s.name, category, urgency, frequency }, today, newId);
}

/** Suggestions in order as new tasks; the categories gain each new name once. */
export function addSuggestions(
  categories: readonly string[],
  suggestions: readonly Suggestion[],
  today: DateKey,
  newId: NewId = randomId,
): { categories: string[]; tasks: Task[] } {
  const next = [...categories];
  const tasks: Task[] = [];
  for (const s of suggestions) {
    const { category, added } = suggestionCategory(next, s.category);
    if (added) next.push(category);
    tasks.push(suggestionToTask(s, category, today, newId));
  }
  return { categories: next.length === categories.length ? (categories as string[]) : next, tasks };
}

/** Appends the names the list lacks (letter case ignored); the same list when none. */
export function mergeCategories(list: string[], names: readonly string[]): string[] {
  let next = list;
  for (const name of names) {
    if (!next.some((c) => c.toLowerCase() === name.toLowerCase())) next = [...next, name];
  }
  return next;
}
