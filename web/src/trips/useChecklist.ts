// An event's generated checklist: the prompt, the request in flight, its suggestions or message.
// It belongs to one container at a time: opening another drops the list and any reply still coming.
import { useRef, useState } from "react";
import type { CallGenerate, Suggestion } from "../ai/suggestions";
import { useLatest } from "../backend/query";
import { urgencies } from "../store/tasks";
import type { CategoryTaskFields } from "../planner/operations";
import type { DateKey } from "../store/dates";
import type { Container } from "./containers";

export const CHECKLIST_FALLBACK_ERROR =
  "Couldn't generate a checklist just now — try rephrasing, or add tasks manually.";

export interface UseChecklistOptions {
  callGenerate: CallGenerate;
  addCategoryTask: (category: string, fields: CategoryTaskFields) => void;
  today: DateKey;
}

export function useChecklist({ callGenerate, addCategoryTask, today }: UseChecklistOptions) {
  const [checklistPrompt, setChecklistPrompt] = useState("");
  const [busy, setBusy] = useState(false);
  const [checklistMessage, setChecklistMessage] = useState("");
  const [checklistSuggestions, setChecklistSuggestionsState] = useState<Suggestion[]>([]);
  // The list as the last change left it, so that a double click adds one item.
  const suggestionsNow = useRef<Suggestion[]>([]);
  const setChecklistSuggestions = (next: Suggestion[]) => {
    suggestionsNow.current = next;
    setChecklistSuggestionsState(next);
  };
  const checklistFor = useRef<string | null>(null);
  const latest = useLatest();

  const openFor = (id: string) => {
    if (checklistFor.current === id) return;
    checklistFor.current = id;
    latest.invalidate();
    setBusy(false);
    setChecklistMessage("");
    setChecklistSuggestions([]);
  };

  const generateChecklist = async (event: Container) => {
    if (!checklistPrompt.trim()) return;
    checklistFor.current = event.id;
    const current = latest.begin();
    setBusy(true);
    setChecklistMessage("");
    setChecklistSuggestions([]);
    try {
      const suggestions = await callGenerate("checklist", checklistPrompt, event.name);
      if (current()) setChecklistSuggestions(Array.isArray(suggestions) ? suggestions : []);
    } catch (error) {
      if (current()) setChecklistMessage((error instanceof Error ? error.message : "") || CHECKLIST_FALLBACK_ERROR);
    } finally {
      if (current()) setBusy(false);
    }
  };

  const addChecklistItem = (event: Container, s: Suggestion) => {
    if (checklistFor.current !== event.id || !suggestionsNow.current.includes(s)) return;
    const urgency = (urgencies as readonly string[]).includes(s.urgency ?? "") ? (s.urgency as string) : "Medium";
    addCategoryTask("Events", {
      name: s.name,
      urgency,
      frequency: "One-time",
      startDate: today,
      dueTime: "",
      eventId: event.id,
    });
    setChecklistSuggestions(suggestionsNow.current.filter((x) => x !== s));
  };

  return {
    checklistPrompt,
    setChecklistPrompt,
    busy,
    checklistMessage,
    checklistSuggestions,
    openFor,
    generateChecklist,
    addChecklistItem,
  };
}

export type Checklist = ReturnType<typeof useChecklist>;
