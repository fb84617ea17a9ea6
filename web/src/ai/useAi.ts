// The AI planning screen's prompt and the suggestions of the last request.
import { useState } from "react";
import { unavailable } from "../shell/unavailable";

/** One suggestion of the application server's reply. */
export interface Suggestion {
  name: string;
  category?: string;
  urgency?: string;
  frequency?: string;
}

export type AiRequestKind = "tasks" | "checklist";
export type CallGenerate = (kind: AiRequestKind, prompt: string, eventName?: string) => Promise<Suggestion[]>;

export function useAi() {
  const [aiPrompt, setAiPrompt] = useState("");
  const [aiLoading] = useState(false);
  const [aiError] = useState("");
  const [aiSuggestions] = useState<Suggestion[]>([]);
  return {
    aiPrompt,
    setAiPrompt,
    aiLoading,
    aiError,
    aiSuggestions,
    callGenerate: unavailable<Parameters<CallGenerate>, ReturnType<CallGenerate>>("callGenerate", Promise.resolve([])),
    generateWithAI: unavailable<[], Promise<void>>("generateWithAI", Promise.resolve()),
    addSuggestion: unavailable<[suggestion: Suggestion]>("addSuggestion"),
    addAllSuggestions: unavailable<[]>("addAllSuggestions"),
  };
}

export type Ai = ReturnType<typeof useAi>;
