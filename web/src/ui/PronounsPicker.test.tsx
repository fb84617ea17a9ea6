import { describe, expect, it } from "vitest";
import { useState } from "react";
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { PronounsPicker } from "./atoms";

let current: string[] = [];
function Harness({ initial = [] as string[] }) {
  const [pronouns, setPronouns] = useState<string[]>(initial);
  current = pronouns;
  return <PronounsPicker pronouns={pronouns} setPronouns={setPronouns} />;
}

const pressed = () => screen.getAllByRole("button", { pressed: true }).map((b) => b.textContent);

describe("PronounsPicker", () => {
  it("toggles presets in the order chosen and clears with Prefer not to say", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    expect(pressed()).toEqual(["Prefer not to say"]);
    await user.click(screen.getByText("She/Her"));
    await user.click(screen.getByText("They/Them"));
    expect(current).toEqual(["She/Her", "They/Them"]);
    await user.click(screen.getByText("She/Her"));
    expect(current).toEqual(["They/Them"]);
    await user.click(screen.getByText("Prefer not to say"));
    expect(current).toEqual([]);
    expect(pressed()).toEqual(["Prefer not to say"]);
  });

  it("adds a trimmed custom entry once; an empty one only closes the input", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(screen.getByText("+ Custom"));
    await user.type(screen.getByPlaceholderText("e.g. they/she"), "  xe/xem  {Enter}");
    expect(current).toEqual(["xe/xem"]);
    expect(screen.queryByPlaceholderText("e.g. they/she")).toBeNull();

    await user.click(screen.getByText("+ Custom"));
    await user.type(screen.getByPlaceholderText("e.g. they/she"), "xe/xem");
    await user.click(screen.getByLabelText("Add pronouns"));
    expect(current).toEqual(["xe/xem"]);

    await user.click(screen.getByText("+ Custom"));
    await user.type(screen.getByPlaceholderText("e.g. they/she"), "   {Enter}");
    expect(current).toEqual(["xe/xem"]);
    expect(screen.getByText("+ Custom")).toBeTruthy();

    // A letter-case variant of a preset is its own custom entry.
    await user.click(screen.getByText("+ Custom"));
    await user.type(screen.getByPlaceholderText("e.g. they/she"), "she/her{Enter}");
    expect(current).toEqual(["xe/xem", "she/her"]);
  });

  it("shows custom entries after the presets and removes them on click", async () => {
    const user = userEvent.setup();
    render(<Harness initial={["ze/zir", "He/Him"]} />);
    const labels = screen.getAllByRole("button").map((b) => b.textContent);
    expect(labels.slice(0, 5)).toEqual(["Prefer not to say", "She/Her", "He/Him", "They/Them", "ze/zir"]);
    await user.click(screen.getByLabelText("Remove ze/zir"));
    expect(current).toEqual(["He/Him"]);
  });

  it("holds at most 10 entries of at most 40 characters, as the database does", async () => {
    const user = userEvent.setup();
    const nine = Array.from({ length: 9 }, (_, i) => `p${i}`);
    render(<Harness initial={nine} />);
    await user.click(screen.getByText("+ Custom"));
    const input = screen.getByPlaceholderText("e.g. they/she") as HTMLInputElement;
    expect(input.maxLength).toBe(40);
    await user.type(input, "tenth{Enter}");
    expect(current).toEqual([...nine, "tenth"]);
    await user.click(screen.getByText("She/Her"));
    await user.click(screen.getByText("+ Custom"));
    await user.type(screen.getByPlaceholderText("e.g. they/she"), "eleventh{Enter}");
    expect(current).toEqual([...nine, "tenth"]);
    await user.click(screen.getByLabelText("Remove tenth"));
    await user.click(screen.getByText("She/Her"));
    expect(current).toEqual([...nine, "She/Her"]);
  });
});
