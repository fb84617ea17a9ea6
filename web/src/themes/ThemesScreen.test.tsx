import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// The theme photo goes to the session's storage (`backendClient`); the rows through the client App hands in.
const storage = vi.hoisted(() => ({ upload: vi.fn(), uploads: [] as string[] }));
vi.mock("../backend/backendClient", () => ({
  backendClient: {
    storage: {
      from: (bucket: string) => ({
        upload: (path: string, body: Blob, options: unknown) => {
          storage.uploads.push(`${bucket}/${path}`);
          return storage.upload(path, body, options);
        },
        getPublicUrl: (path: string) => ({ data: { publicUrl: `${storagePublicPrefix()}${bucket}/${path}` } }),
      }),
    },
  },
}));

import { ThemesProvider, useThemes } from "./useThemes";
import { storagePublicPrefix } from "../backend/settings";
import type { StoreClient } from "../store/client";
import { pageBackground } from "../shell/background";
import { ThemeContext } from "../ui/ThemeContext";
import type { CustomTheme } from "../ui/theme";
import { ThemesScreen } from "./ThemesScreen";

const U = "11111111-1111-4111-8111-111111111111";
type Answer = { data: unknown; error: unknown };

let upserts: Record<string, unknown>[];
let upsertAnswer: Answer;
let deleteAnswer: (id: string) => Answer;

const client = {
  from: () => ({
    upsert: (row: Record<string, unknown>) => {
      upserts.push(row);
      return Promise.resolve(upsertAnswer);
    },
    delete: () => {
      const filters: Record<string, unknown> = {};
      const chain = {
        eq: (c: string, v: unknown) => {
          filters[c] = v;
          return chain;
        },
        select: () =>
          Promise.resolve(filters.user_id === U ? deleteAnswer(String(filters.id)) : { data: [], error: null }),
      };
      return chain;
    },
  }),
  rpc: () => Promise.resolve({ data: null, error: null }),
} as unknown as StoreClient;

let ids = 0;

/** The screen with App's theme state: the page draws the current theme as the layout does. */
function Harness({ rows, start }: { rows: CustomTheme[]; start: string }) {
  const themes = useThemes({ client, userId: U, newId: () => `new-${++ids}` });
  if (themes.themeId === "suede" && start !== "suede" && !themes.customThemes.length && rows.length) {
    themes.apply({ themeId: start, customThemes: rows });
  }
  return (
    <ThemesProvider value={themes}>
      <ThemeContext.Provider value={themes.theme}>
        <div data-testid="page" data-theme={themes.themeId} data-background={pageBackground(themes.theme)}>
          <ThemesScreen />
        </div>
      </ThemeContext.Provider>
    </ThemesProvider>
  );
}

const sea: CustomTheme = {
  id: "t-sea",
  name: "Sea",
  bg_color: "#F8F2EA",
  bg_color2: "",
  accent: "#3B2A22",
  background_image: "",
};
const dusk: CustomTheme = {
  id: "t-dusk",
  name: "Dusk",
  bg_color: "#1B1716",
  bg_color2: "#6b6868",
  accent: "#C09373",
  background_image: "",
};

const mount = (rows: CustomTheme[] = [], start = "suede") => render(<Harness rows={rows} start={start} />);

const page = () => screen.getByTestId("page");
const tileNames = () => Array.from(document.querySelectorAll("[data-tile]")).map((t) => t.getAttribute("data-tile"));
const swatchOf = (name: string) =>
  (screen.getByRole("button", { name, pressed: undefined }) as HTMLElement).style.background;
const editor = () => within(screen.getByRole("region", { name: "Theme editor" }));

beforeEach(() => {
  upserts = [];
  upsertAnswer = { data: null, error: null };
  deleteAnswer = (id) => ({ data: [{ id }], error: null });
  storage.uploads = [];
  storage.upload.mockReset();
  storage.upload.mockResolvedValue({ data: { path: "x" }, error: null });
  URL.createObjectURL = vi.fn(() => "blob:photo");
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation((() => ({ drawImage: () => {} })) as never);
  vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation((cb: BlobCallback) =>
    cb(new Blob(["jpeg"], { type: "image/jpeg" })),
  );
});

describe("ThemesScreen", () => {
  it("draws preset and custom tiles with their swatches, and applies a picked one", () => {
    mount([sea, dusk], "custom:t-sea");
    expect(tileNames()).toEqual([
      "Suede",
      "Cashmere",
      "Leopard",
      "Croc",
      "Oxblood",
      "Flint",
      "Sea",
      "Dusk",
      "New Theme",
    ]);
    expect(document.querySelector("[data-current]")?.getAttribute("data-tile")).toBe("Sea");
    // The custom swatches are the derived theme's: two stops, or three with a gradient.
    expect(swatchOf("Sea")).toBe("linear-gradient(135deg, #F8F2EA, #3B2A22)");
    expect(swatchOf("Dusk")).toBe("linear-gradient(135deg, #1B1716, #6b6868 60%, #C09373)");
    // The page is the light theme's flat background, with panels darkened toward its text.
    expect(page().dataset.background).toBe("#F8F2EA");
    expect((document.querySelector("[data-tile='Sea'] div:last-child") as HTMLElement).style.background).toBe(
      "rgb(230, 224, 217)",
    );

    fireEvent.click(screen.getByRole("button", { name: "Dusk" }));
    expect(page().dataset.theme).toBe("custom:t-dusk");
    expect(page().dataset.background).toBe("linear-gradient(135deg, #1B1716, #6b6868)");
    fireEvent.click(screen.getByRole("button", { name: "Leopard" }));
    expect(page().dataset.theme).toBe("leopard");
    expect(screen.getByRole("button", { name: "Leopard" }).style.backgroundSize).toBe("26px 26px");
  });

  it("proposes the lightened second colour for a gradient and marks the colour chips exactly", () => {
    mount();
    fireEvent.click(screen.getByRole("button", { name: "New Theme" }));
    const e = editor();
    expect(e.getByText("New Theme")).toBeTruthy();
    expect((e.getByRole("textbox") as HTMLInputElement).value).toBe("My Theme");
    expect(e.getByRole("button", { name: "Soft Black" }).getAttribute("aria-pressed")).toBe("true");

    const gradient = e.getByRole("checkbox", { name: "Make it a gradient" });
    fireEvent.click(gradient);
    expect((e.getByLabelText("Second Background Color") as HTMLInputElement).value).toBe("#6b6868");
    fireEvent.click(gradient);
    expect(e.queryByLabelText("Second Background Color")).toBeNull();
    fireEvent.click(gradient);
    expect(e.getByText("#6b6868")).toBeTruthy();

    // The colour input gives lower case; the chip wants the exact text.
    fireEvent.change(e.getByLabelText("Background Color"), { target: { value: "#1b1716" } });
    expect(e.getByText("#1b1716")).toBeTruthy();
    expect(e.getByRole("button", { name: "Soft Black" }).getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(e.getByRole("button", { name: "Ivory" }));
    expect(e.getByRole("button", { name: "Ivory" }).getAttribute("aria-pressed")).toBe("true");
    // Nothing on the page changes while editing.
    expect(page().dataset.theme).toBe("suede");
    expect(page().dataset.background).toBe("#1B1716");
  });

  it("saves a new theme after the others, applies it and closes; a blank name is stored as My Theme", async () => {
    mount([sea], "custom:t-sea");
    fireEvent.click(screen.getByRole("button", { name: "New Theme" }));
    fireEvent.change(editor().getByRole("textbox"), { target: { value: "   " } });
    fireEvent.change(editor().getByLabelText("Accent Color"), { target: { value: "#112233" } });
    await act(async () => fireEvent.click(editor().getByRole("button", { name: "Save Theme" })));

    expect(upserts).toEqual([
      expect.objectContaining({
        id: "new-1",
        user_id: U,
        name: "My Theme",
        bg_color: "#1B1716",
        bg_color2: "",
        accent: "#112233",
        background_image: "",
      }),
    ]);
    expect(screen.queryByRole("region", { name: "Theme editor" })).toBeNull();
    expect(tileNames().slice(-3)).toEqual(["Sea", "My Theme", "New Theme"]);
    expect(page().dataset.theme).toBe("custom:new-1");
    // Soft black page, light text, accent from the editor.
    expect(page().dataset.background).toBe("#1B1716");
  });

  it("edits from the pencil without applying, keeps the tile's place, and reports a failed save", async () => {
    mount([sea, dusk], "custom:t-sea");
    fireEvent.click(screen.getByRole("button", { name: "Edit Dusk" }));
    expect(editor().getByText("Edit Theme")).toBeTruthy();
    expect(page().dataset.theme).toBe("custom:t-sea");

    upsertAnswer = { data: null, error: { message: "refused" } };
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    fireEvent.change(editor().getByRole("textbox"), { target: { value: "Night" } });
    await act(async () => fireEvent.click(editor().getByRole("button", { name: "Save Theme" })));
    expect(log).toHaveBeenCalledWith("save custom theme failed:", { message: "refused" });
    expect(editor().getByRole("alert").textContent).toMatch(/could not be saved/);
    expect((editor().getByRole("textbox") as HTMLInputElement).value).toBe("Night");
    expect(tileNames()).toContain("Dusk");

    upsertAnswer = { data: null, error: null };
    await act(async () => fireEvent.click(editor().getByRole("button", { name: "Save Theme" })));
    expect(tileNames().slice(-3)).toEqual(["Sea", "Night", "New Theme"]);
    expect(upserts.at(-1)).toMatchObject({ id: "t-dusk", name: "Night", bg_color2: "#6b6868" });
    expect(page().dataset.theme).toBe("custom:t-dusk");
  });

  it("deletes the theme in use back to Suede; a delete that removed nothing is reported and changes nothing", async () => {
    mount([sea, dusk], "custom:t-dusk");
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    deleteAnswer = () => ({ data: [], error: null });
    fireEvent.click(screen.getByRole("button", { name: "Edit Dusk" }));
    await act(async () => fireEvent.click(editor().getByRole("button", { name: "Delete" })));
    expect(log).toHaveBeenCalledWith("delete custom theme failed:", expect.anything());
    expect(editor().getByRole("alert").textContent).toMatch(/could not be deleted/);
    expect(tileNames()).toContain("Dusk");
    expect(page().dataset.theme).toBe("custom:t-dusk");

    deleteAnswer = (id) => ({ data: [{ id }], error: null });
    await act(async () => fireEvent.click(editor().getByRole("button", { name: "Delete" })));
    expect(screen.queryByRole("region", { name: "Theme editor" })).toBeNull();
    expect(tileNames()).not.toContain("Dusk");
    expect(page().dataset.theme).toBe("suede");

    // Deleting a theme not in use leaves the current one.
    fireEvent.click(screen.getByRole("button", { name: "Sea" }));
    fireEvent.click(screen.getByRole("button", { name: "Leopard" }));
    fireEvent.click(screen.getByRole("button", { name: "Edit Sea" }));
    await act(async () => fireEvent.click(editor().getByRole("button", { name: "Delete" })));
    expect(page().dataset.theme).toBe("leopard");
  });

  it("uploads a cropped photo into the user's folder; the page shows it only once saved, the tile never", async () => {
    mount();
    fireEvent.click(screen.getByRole("button", { name: "New Theme" }));
    const pickPhoto = async () => {
      fireEvent.change(screen.getByTestId("theme-photo-input"), {
        target: { files: [new File(["x"], "p.jpg", { type: "image/jpeg" })] },
      });
      const img = screen.getByTestId("crop-frame").querySelector("img")!;
      Object.defineProperty(img, "naturalWidth", { value: 1600 });
      Object.defineProperty(img, "naturalHeight", { value: 900 });
      fireEvent.load(img);
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Use Photo" })));
    };
    expect(screen.queryByText("Adjust Background Photo")).toBeNull();

    // A refused upload is reported and leaves the photo as it was.
    storage.upload.mockResolvedValueOnce({ data: null, error: { message: "too large" } });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    await pickPhoto();
    expect(log).toHaveBeenCalledWith("background upload failed:", { message: "too large" });
    expect(editor().getByRole("alert").textContent).toMatch(/could not be uploaded/);
    expect(editor().getByRole("button", { name: "Upload photo" })).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();

    await pickPhoto();
    expect(storage.uploads[1]).toMatch(new RegExp(`^avatars/${U}/bg-[0-9a-f-]{36}\\.jpg$`));
    expect(storage.upload).toHaveBeenLastCalledWith(expect.any(String), expect.any(Blob), {
      upsert: true,
      contentType: "image/jpeg",
    });
    expect(editor().queryByRole("alert")).toBeNull();
    expect(editor().getByRole("button", { name: "Replace photo" })).toBeTruthy();
    expect(page().dataset.background).not.toContain("url(");

    await act(async () => fireEvent.click(editor().getByRole("button", { name: "Save Theme" })));
    const photo = `${storagePublicPrefix()}${storage.uploads[1]}`;
    expect(upserts[0].background_image).toBe(photo);
    expect(page().dataset.background).toContain(`url("${photo}")`);
    expect(swatchOf("My Theme")).toBe("linear-gradient(135deg, #1B1716, #C09373)");
  });
});
