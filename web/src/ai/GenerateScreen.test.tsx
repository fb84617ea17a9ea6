import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { renderPlanner } from "../testing/renderApp";
import type { Task } from "../store/tasks";
import { GenerateScreen } from "./GenerateScreen";
import type { CallGenerate } from "./suggestions";
import { AiProvider, useAi } from "./useAi";

function Harness({ callGenerate, onTasks }: { callGenerate: CallGenerate; onTasks?: (t: Task[]) => void }) {
  const [tasks, setTasks] = useState<Task[]>([]);
  const [categories, setCategories] = useState(["Personal"]);
  const ai = useAi({ setTasks, categories, setCategories, today: "2026-03-07", callGenerate });
  onTasks?.(tasks);
  return (
    <AiProvider value={ai}>
      <GenerateScreen />
    </AiProvider>
  );
}

const promptBox = () => screen.getByPlaceholderText(/^e\.g\. I run a small business/);
const button = () => screen.getByRole("button", { name: /Generate my list|Thinking/ });

describe("GenerateScreen", () => {
  it("a prompt of spaces keeps the button disabled; during a request it shows Thinking and stays disabled", async () => {
    let answer: (v: Awaited<ReturnType<CallGenerate>>) => void = () => {};
    const generate = vi.fn<CallGenerate>(() => new Promise((r) => (answer = r)));
    render(<Harness callGenerate={generate} />);
    fireEvent.change(promptBox(), { target: { value: "   " } });
    expect(button().hasAttribute("disabled")).toBe(true);
    fireEvent.change(promptBox(), { target: { value: "busy job" } });
    fireEvent.click(button());
    expect(button().textContent).toBe("Thinking");
    expect(button().hasAttribute("disabled")).toBe(true);
    fireEvent.click(button());
    expect(generate).toHaveBeenCalledTimes(1);
    await act(async () => answer([{ name: "Inbox zero", category: "Business", urgency: "High", frequency: "Daily" }]));
    expect(button().textContent).toBe("Generate my list");
  });

  it("cards show the fields as sent, missing ones empty, never undefined; Plus and Add all make the tasks", async () => {
    let tasks: Task[] = [];
    render(
      <Harness
        callGenerate={async () => [
          { name: "Walk", category: "Health", urgency: "Low", frequency: "Monthly" },
          { name: "Call Bea" },
          { name: "Stretch", category: "Health" },
        ]}
        onTasks={(t) => (tasks = t)}
      />,
    );
    fireEvent.change(promptBox(), { target: { value: "health" } });
    await act(async () => fireEvent.click(button()));
    const cards = within(screen.getByRole("region", { name: "Suggestions" })).getAllByRole("listitem");
    expect(cards.map((c) => c.textContent)).toEqual([
      "WalkHealth • Low • Monthly",
      "Call Bea •  • ",
      "StretchHealth •  • ",
    ]);
    expect(document.body.textContent).not.toContain("undefined");
    fireEvent.click(screen.getByRole("button", { name: "Add Walk" }));
    expect(tasks.map((t) => [t.name, t.frequency])).toEqual([["Walk", "One-time"]]);
    fireEvent.click(screen.getByRole("button", { name: "Add all" }));
    expect(tasks.map((t) => t.name)).toEqual(["Walk", "Call Bea", "Stretch"]);
    expect(screen.queryByRole("region", { name: "Suggestions" })).toBeNull();
  });

  it("inside App: signed out of the backend, the request fails with Not signed in; prompt and error survive a trip to Today", async () => {
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    await renderPlanner([], "generate");
    fireEvent.change(promptBox(), { target: { value: "a busy week" } });
    await act(async () => fireEvent.click(button()));
    expect((await screen.findByRole("alert")).textContent).toBe("Not signed in");
    expect(fetchSpy.mock.calls.filter(([url]) => String(url).includes("/api/"))).toEqual([]);
    fireEvent.change(promptBox(), { target: { value: "a quieter week" } });
    expect(screen.getByRole("alert").textContent).toBe("Not signed in");
    fireEvent.click(within(screen.getByRole("navigation", { name: "Main" })).getByRole("button", { name: /Today/ }));
    fireEvent.click(within(screen.getByRole("navigation", { name: "Main" })).getByRole("button", { name: /Generate/ }));
    expect((promptBox() as HTMLTextAreaElement).value).toBe("a quieter week");
    expect(screen.getByRole("alert").textContent).toBe("Not signed in");
    fetchSpy.mockRestore();
  });
});
