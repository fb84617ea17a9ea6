import { act, renderHook } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import type { Task } from "../store/tasks";
import type { CallGenerate, Suggestion } from "./suggestions";
import { GENERATE_FALLBACK_ERROR, useAi } from "./useAi";

function setup(callGenerate: CallGenerate, categories: string[] = ["Personal"]) {
  return renderHook(() => {
    const [tasks, setTasks] = useState<Task[]>([]);
    const [cats, setCategories] = useState(categories);
    const ai = useAi({ setTasks, categories: cats, setCategories, today: "2026-03-07", callGenerate });
    return { ai, tasks, cats };
  });
}

const list: Suggestion[] = [
  { name: "Water plants", category: "Garden", urgency: "Low", frequency: "Weekly" },
  { name: "Weed beds", category: "Garden", urgency: "Urgent", frequency: "Monthly" },
  { name: "Call mum", category: "Personal", urgency: "High", frequency: "Daily" },
];

describe("useAi", () => {
  it("a double click on one card's Plus makes one task; the others stay", async () => {
    const { result } = setup(async () => list);
    act(() => result.current.ai.setAiPrompt("my garden"));
    await act(() => result.current.ai.generateWithAI());
    const first = result.current.ai.aiSuggestions[0];
    act(() => {
      result.current.ai.addSuggestion(first);
      result.current.ai.addSuggestion(first);
    });
    act(() => result.current.ai.addSuggestion(first));
    expect(result.current.tasks.map((t) => t.name)).toEqual(["Water plants"]);
    expect(result.current.ai.aiSuggestions.map((s) => s.name)).toEqual(["Weed beds", "Call mum"]);
  });

  it("Add all adds every suggestion in order, the new category once", async () => {
    const { result } = setup(async () => list);
    act(() => result.current.ai.setAiPrompt("my garden"));
    await act(() => result.current.ai.generateWithAI());
    act(() => {
      result.current.ai.addAllSuggestions();
      result.current.ai.addAllSuggestions();
    });
    expect(result.current.tasks.map((t) => [t.name, t.category, t.urgency, t.frequency])).toEqual([
      ["Water plants", "Garden", "Low", "Weekly"],
      ["Weed beds", "Garden", "Medium", "One-time"],
      ["Call mum", "Personal", "High", "Daily"],
    ]);
    expect(result.current.cats).toEqual(["Personal", "Garden"]);
    expect(result.current.ai.aiSuggestions).toEqual([]);
  });

  it.each([
    ["the failure's message", new Error("Not signed in"), "Not signed in"],
    ["the fixed sentence for an empty message (a time-out)", new Error(""), GENERATE_FALLBACK_ERROR],
  ])("a failed request shows %s and leaves no suggestions", async (_what, failure, shown) => {
    const { result } = setup(async () => {
      throw failure;
    });
    act(() => result.current.ai.setAiPrompt("anything"));
    await act(() => result.current.ai.generateWithAI());
    expect(result.current.ai.aiError).toBe(shown);
    expect(result.current.ai.aiSuggestions).toEqual([]);
    expect(result.current.ai.aiLoading).toBe(false);
  });

  it("a blank prompt sends nothing; the prompt goes as typed; a second request waits for the first", async () => {
    const prompts: string[] = [];
    let release: (v: Suggestion[]) => void = () => {};
    const { result } = setup((_kind, prompt) => {
      prompts.push(prompt);
      return new Promise((r) => (release = r));
    });
    act(() => result.current.ai.setAiPrompt("   "));
    await act(() => result.current.ai.generateWithAI());
    expect(prompts).toEqual([]);
    act(() => result.current.ai.setAiPrompt(" work "));
    let pending: Promise<void> = Promise.resolve();
    act(() => {
      pending = result.current.ai.generateWithAI();
    });
    expect(result.current.ai.aiLoading).toBe(true);
    await act(() => result.current.ai.generateWithAI());
    expect(prompts).toEqual([" work "]);
    await act(async () => {
      release(list);
      await pending;
    });
    expect(result.current.ai.aiSuggestions).toHaveLength(3);
  });
});
