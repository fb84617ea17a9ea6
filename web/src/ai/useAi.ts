// The AI planning screen's prompt and the suggestions of the last request, which last while App
// is mounted; chosen suggestions become tasks.
import { useRef, useState, type Dispatch, type SetStateAction } from "react";
import type { DateKey } from "../store/dates";
import type { Task } from "../store/tasks";
import { addSuggestions, mergeCategories, type CallGenerate, type Suggestion } from "./suggestions";
import { stateContext } from "../ui/stateContext";
import { callGenerate as requestSuggestions } from "./calls";

export type { AiRequestKind, CallGenerate, Suggestion } from "./suggestions";

export const GENERATE_FALLBACK_ERROR =
  "Couldn't generate suggestions just now — try rephrasing, or add tasks manually.";

export interface UseAiOptions {
  setTasks: Dispatch<SetStateAction<Task[]>>;
  categories: string[];
  setCategories: Dispatch<SetStateAction<string[]>>;
  today: DateKey;
  /** The request; the application server's by default. */
  callGenerate?: CallGenerate;
}

const errorMessage = (error: unknown): string =>
  error instanceof Error ? error.message : typeof error === "string" ? error : "";

export function useAi({ setTasks, categories, setCategories, today, callGenerate = requestSuggestions }: UseAiOptions) {
  const [aiPrompt, setAiPrompt] = useState("");
  const [aiLoading, setAiLoading] = useState(false);
  const [aiError, setAiError] = useState("");
  const [aiSuggestions, setAiSuggestionsState] = useState<Suggestion[]>([]);
  // The list as the operations last left it: two clicks before a render see each other's removal.
  const current = useRef<Suggestion[]>(aiSuggestions);
  const setSuggestions = (list: Suggestion[]) => {
    current.current = list;
    setAiSuggestionsState(list);
  };
  const loading = useRef(false);
  const knownCategories = useRef(categories);
  knownCategories.current = categories;

  const generateWithAI = async () => {
    if (!aiPrompt.trim() || loading.current) return;
    loading.current = true;
    setAiLoading(true);
    setAiError("");
    setSuggestions([]);
    try {
      setSuggestions(await callGenerate("tasks", aiPrompt));
    } catch (error) {
      setAiError(errorMessage(error) || GENERATE_FALLBACK_ERROR);
    } finally {
      loading.current = false;
      setAiLoading(false);
    }
  };

  const add = (chosen: Suggestion[]) => {
    const still = chosen.filter((s) => current.current.includes(s));
    if (still.length === 0) return;
    setSuggestions(current.current.filter((s) => !still.includes(s)));
    const { categories: next, tasks } = addSuggestions(knownCategories.current, still, today);
    if (next !== knownCategories.current) {
      const added = next.slice(knownCategories.current.length);
      knownCategories.current = next;
      setCategories((prev) => mergeCategories(prev, added));
    }
    setTasks((prev) => [...prev, ...tasks]);
  };

  return {
    aiPrompt,
    setAiPrompt,
    aiLoading,
    aiError,
    aiSuggestions,
    callGenerate,
    generateWithAI,
    addSuggestion: (suggestion: Suggestion) => add([suggestion]),
    addAllSuggestions: () => add([...current.current]),
  };
}

export type Ai = ReturnType<typeof useAi>;

/** The one ai state of the signed-in app, provided by the shell. */
export const [AiProvider, useAiState] = stateContext<Ai>("Ai");
