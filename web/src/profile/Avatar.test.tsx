import { describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";
import { Avatar } from "./Avatar";
import { ThemeContext } from "../ui/ThemeContext";
import { themePresets } from "../ui/theme";

vi.mock("../backend/settings", async (importOriginal) => {
  const real = await importOriginal<typeof import("../backend/settings")>();
  return { ...real, storagePublicPrefix: () => "https://backend.test/storage/v1/object/public/" };
});

const stored = "https://backend.test/storage/v1/object/public/avatars/u1/a.jpg";

function kind(el: HTMLElement) {
  return (el.firstElementChild as HTMLElement).dataset.avatar;
}

describe("Avatar", () => {
  it.each([
    [{ avatarUrl: stored, avatarChoice: "panther", name: "ada" }, "photo"],
    [{ avatarUrl: "", avatarChoice: "panther", name: "ada" }, "panther"],
    [{ avatarUrl: "", avatarChoice: "croc", name: "ada" }, "croc"],
    [{ avatarUrl: "", avatarChoice: "nope", name: "ada" }, "initial"],
    [{ avatarUrl: "https://tracker.example/a.jpg", avatarChoice: null, name: "ada" }, "initial"],
  ])("%j draws %s", (props, expected) => {
    const { container } = render(<Avatar {...props} sizeClass="w-9 h-9" />);
    expect(kind(container)).toBe(expected);
  });

  it("draws the cat on #1B1716 and the upper-case initial on the accent", () => {
    const cat = render(<Avatar avatarChoice="panther" name="ada" />).container.firstElementChild as HTMLElement;
    expect(cat.style.background).toBe("rgb(27, 23, 22)");
    expect(cat.querySelector("svg")?.getAttribute("width")).toBe("16");

    const { container } = render(
      <ThemeContext.Provider value={themePresets[4]}>
        <Avatar name="ada" />
      </ThemeContext.Provider>,
    );
    const initial = container.firstElementChild as HTMLElement;
    expect(initial.textContent).toBe("A");
    expect(initial.style.background).toBe("rgb(156, 75, 79)");
    expect(render(<Avatar name={null} />).container.textContent).toBe("");
  });
});
