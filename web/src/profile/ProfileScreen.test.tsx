import { useState } from "react";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { storagePublicPrefix } from "../backend/settings";
import { makeTask } from "../store/testing/tasks";
import { PlannerProvider, usePlanner } from "../planner/usePlanner";
import { AccountProvider } from "../session/AccountContext";
import type { StoreClient } from "../store/client";
import { ThemesProvider, useThemes } from "../themes/useThemes";
import { NavigationProvider } from "../ui/navigation";
import { ProfileScreen } from "./ProfileScreen";
import type { PictureStorage } from "../backend/pictures";
import { ProfileProvider, useProfile } from "./useProfile";

const U = "22222222-2222-4222-8222-222222222222";
let uploads: string[];
let uploadError: unknown;

const storage: PictureStorage = {
  from: (bucket) => ({
    upload: async (path) => {
      uploads.push(`${bucket}/${path}`);
      return { data: uploadError ? null : { path }, error: uploadError };
    },
    getPublicUrl: (path) => ({ data: { publicUrl: `${storagePublicPrefix()}${bucket}/${path}` } }),
  }),
};

// A daily task done the last four days, missed on its first: a 4-day streak over a forgiven day.
const streakTasks = [
  makeTask({
    frequency: "Daily",
    startDate: "2026-03-01",
    completedDates: ["2026-03-02", "2026-03-03", "2026-03-04", "2026-03-05"],
  }),
];

let seen: ReturnType<typeof useProfile>;
let screensOpened: string[];
let signOuts: number;

/** The screen among the real profile, planner and themes states, as the shell provides them. */
function Harness() {
  const p = useProfile({ client: {} as StoreClient, userId: U, today: "2026-03-05", storage });
  seen = p;
  const [tasks, setTasks] = useState(streakTasks);
  const planner = usePlanner({ tasks, setTasks, today: "2026-03-05", loaded: true, autoClearCompleted: false });
  const themes = useThemes();
  const account = {
    userEmail: "ada@example.test",
    signOut: async () => {
      signOuts += 1;
    },
    exportMyData: () => "",
  };
  return (
    <NavigationProvider value={{ screen: "profile", setScreen: (id) => screensOpened.push(id) }}>
      <AccountProvider value={account}>
        <ThemesProvider value={themes}>
          <PlannerProvider value={planner}>
            <ProfileProvider value={p}>
              <ProfileScreen />
            </ProfileProvider>
          </PlannerProvider>
        </ThemesProvider>
      </AccountProvider>
    </NavigationProvider>
  );
}

beforeEach(() => {
  screensOpened = [];
  signOuts = 0;
  uploads = [];
  uploadError = null;
  URL.createObjectURL = vi.fn(() => "blob:photo");
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation((() => ({ drawImage: () => {} })) as never);
  vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation((cb: BlobCallback) =>
    cb(new Blob(["jpeg"], { type: "image/jpeg" })),
  );
});

async function cropAndUse(input: string) {
  fireEvent.change(screen.getByTestId(input), {
    target: { files: [new File(["x"], "p.jpg", { type: "image/jpeg" })] },
  });
  const img = screen.getByTestId("crop-frame").querySelector("img")!;
  Object.defineProperty(img, "naturalWidth", { value: 900 });
  Object.defineProperty(img, "naturalHeight", { value: 900 });
  fireEvent.load(img);
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Use Photo" })));
}

describe("ProfileScreen", () => {
  it("uploads an avatar over a generated one, then a generated one clears the photo", async () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "Avatar Panther" }));
    expect(seen.avatarChoice).toBe("panther");
    expect(screen.getByRole("button", { name: "Avatar Panther" }).getAttribute("aria-pressed")).toBe("true");

    await cropAndUse("avatar-input");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(uploads[0]).toMatch(new RegExp(`^avatars/${U}/[0-9a-f-]{36}\\.jpg$`));
    expect(seen.avatarUrl).toBe(`${storagePublicPrefix()}${uploads[0]}`);
    expect(seen.avatarChoice).toBeNull();
    expect(screen.getByRole("button", { name: "Avatar Panther" }).getAttribute("aria-pressed")).toBe("false");
    expect(document.querySelector("[data-avatar='photo'] img")?.getAttribute("src")).toBe(seen.avatarUrl);

    // Two uploads of one photo: two objects, the profile on the second.
    await cropAndUse("avatar-input");
    expect(uploads).toHaveLength(2);
    expect(uploads[1]).not.toBe(uploads[0]);
    expect(seen.avatarUrl).toBe(`${storagePublicPrefix()}${uploads[1]}`);

    fireEvent.click(screen.getByRole("button", { name: "Avatar Panther" }));
    expect([seen.avatarUrl, seen.avatarChoice]).toEqual(["", "panther"]);
  });

  it("reports a failed upload, closes the cropper and keeps the pictures", async () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole("button", { name: "Banner Croc" }));
    uploadError = { message: "refused" };
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await cropAndUse("banner-input");
    expect(log).toHaveBeenCalledWith("profile background upload failed:", { message: "refused" });
    expect(screen.getByRole("alert").textContent).toMatch(/could not be uploaded/);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect([seen.profileBackgroundUrl, seen.profileBackgroundPreset]).toEqual(["", "croc"]);

    uploadError = null;
    await cropAndUse("banner-input");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(uploads[1]).toMatch(new RegExp(`^avatars/${U}/pb-[0-9a-f-]{36}\\.jpg$`));
    expect([seen.profileBackgroundUrl, seen.profileBackgroundPreset]).toEqual([
      `${storagePublicPrefix()}${uploads[1]}`,
      null,
    ]);
    expect(screen.getByRole("button", { name: "Replace photo" })).toBeTruthy();
  });

  it("draws the banner from a preset or our photo only, and Remove leaves neither", () => {
    render(<Harness />);
    expect(screen.queryByTestId("profile-banner")).toBeNull();
    expect(screen.queryByRole("button", { name: "Remove" })).toBeNull();

    act(() => seen.setProfileBackgroundUrl("https://tracker.example/p.jpg"));
    expect(screen.queryByTestId("profile-banner")).toBeNull();
    act(() => seen.setProfileBackgroundUrl(`${storagePublicPrefix()}avatars/${U}/pb-a.jpg`));
    expect(screen.getByTestId("profile-banner").dataset.photo).toBe(`${storagePublicPrefix()}avatars/${U}/pb-a.jpg`);

    fireEvent.click(screen.getByRole("button", { name: "Banner Leopard" }));
    expect(screen.getByTestId("profile-banner").style.backgroundSize).toBe("26px 26px");
    expect(screen.getByRole("button", { name: "Upload photo" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    expect([seen.profileBackgroundUrl, seen.profileBackgroundPreset]).toEqual(["", null]);
    expect(screen.queryByTestId("profile-banner")).toBeNull();
  });

  it("keeps the typed age, lists zones with spaces, keeps a stored zone it does not know, and flips switches", () => {
    render(<Harness />);
    fireEvent.change(screen.getByLabelText("Age"), { target: { value: "36" } });
    expect(seen.age).toBe("36");
    fireEvent.change(screen.getByLabelText("Age"), { target: { value: "" } });
    expect(seen.age).toBe("");

    act(() => seen.setTimezone("America/Los_Angeles"));
    const zone = screen.getByLabelText("Time zone") as HTMLSelectElement;
    expect(zone.value).toBe("America/Los_Angeles");
    expect(zone.selectedOptions[0].textContent).toBe("America/Los Angeles");
    act(() => seen.setTimezone("Mars/Olympus_Mons"));
    expect((screen.getByLabelText("Time zone") as HTMLSelectElement).selectedOptions[0].textContent).toBe(
      "Mars/Olympus Mons",
    );

    fireEvent.click(screen.getByRole("switch", { name: "Discoverable by username" }));
    expect(seen.discoverable).toBe(true);
    const toggles = screen.getAllByRole("button", { name: "Private" });
    fireEvent.click(toggles[0]);
    expect(seen.publicTagline).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Visible" }));
    fireEvent.click(screen.getByRole("button", { name: "Preview how others see you" }));
    expect(screen.getByRole("dialog", { name: "As seen in your groups" }).textContent).toContain("No badges shown");
  });

  it("shows the planner's figures, the theme in use and the account, and leads on to themes and groups", async () => {
    render(<Harness />);
    const figure = (label: string) => screen.getByText(label).previousElementSibling!.textContent;
    expect([figure("Day streak"), figure("Tasks done"), figure("Current theme")]).toEqual(["4", "4", "Suede"]);
    expect(screen.getByTitle("A missed day was forgiven to protect this streak")).toBeTruthy();
    expect(within(screen.getByRole("region", { name: "Badges" })).getByText("3-Day Streak")).toBeTruthy();
    expect(within(screen.getByRole("region", { name: "Account" })).getByText("ada@example.test")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Preview how others see you" }));
    const preview = screen.getByRole("dialog", { name: "As seen in your groups" });
    expect(preview.textContent).toContain("4-day streak");
    expect(within(preview).getByText("3-Day Streak")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close preview" }));
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Change your theme" }));
    fireEvent.click(screen.getByRole("button", { name: /Explore group plans/ }));
    expect(screensOpened).toEqual(["themes", "groups"]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Sign out" })));
    expect(signOuts).toBe(1);
  });

  it("bounds the name and the motto as the database does", () => {
    render(<Harness />);
    expect((screen.getByLabelText("Name") as HTMLInputElement).maxLength).toBe(100);
    expect((screen.getByLabelText("Personal motto") as HTMLInputElement).maxLength).toBe(200);
  });
});
