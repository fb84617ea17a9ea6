import "./testing/timeZone";
import { describe, expect, it, vi } from "vitest";
import { makeTask } from "./testing/tasks";
import { buildExport, downloadBlob, exportMyData, exportText } from "./exportData";

const source = {
  profile: {
    tagline: "t",
    name: "Ada",
    age: "34",
    pronouns: ["she"],
    genderIdentity: "Woman",
    familyNickname: "A",
    timezone: "UTC",
    joinDate: "2025-01-01",
  },
  tasks: [makeTask({ completedDates: ["2026-03-04"], completedBy: { "2026-03-04": "bo" } })],
  trips: [{ id: "tr", name: "Rome", startDate: null }],
  events: [],
  books: [],
  transactions: [],
  customThemes: [{ id: "c1", bg_color: "#000000" }],
};

describe("data export", () => {
  it("keeps the file's key order and two-space indentation", () => {
    const data = buildExport(source, new Date("2026-03-05T03:30:00Z"));
    expect(Object.keys(data)).toEqual([
      "exportedAt",
      "profile",
      "tasks",
      "trips",
      "events",
      "books",
      "transactions",
      "customThemes",
    ]);
    expect(Object.keys(data.profile)).toEqual([
      "name",
      "age",
      "pronouns",
      "genderIdentity",
      "familyNickname",
      "tagline",
      "timezone",
      "joinDate",
    ]);
    const text = exportText(data);
    expect(text.startsWith('{\n  "exportedAt": "2026-03-05T03:30:00.000Z",\n  "profile": {\n    "name": "Ada",')).toBe(
      true,
    );
    expect(JSON.parse(text).tasks[0]).toEqual(source.tasks[0]);
  });

  it("is named by the local date, whatever the date in UTC", async () => {
    // 22:30 on 5 March in New York is already 6 March in UTC.
    const save = vi.fn();
    exportMyData(source, { now: new Date(2026, 2, 5, 22, 30), save });
    const [blob, name] = save.mock.calls[0] as [Blob, string];
    expect(name).toBe("vantry-export-2026-03-05.json");
    expect(blob.type).toBe("application/json");
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.readAsText(blob);
    });
    expect(JSON.parse(text).profile.name).toBe("Ada");
  });

  it("the download clicks a link carrying the file name and releases the address", () => {
    const create = vi.fn(() => "blob:x");
    const revoke = vi.fn();
    Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
    let clicked: HTMLAnchorElement | null = null;
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      // eslint-disable-next-line @typescript-eslint/no-this-alias -- the clicked link is the spy's receiver
      clicked = this;
    });
    downloadBlob(new Blob(["{}"]), "vantry-export-2026-03-05.json");
    expect(clicked!.download).toBe("vantry-export-2026-03-05.json");
    expect(clicked!.href).toBe("blob:x");
    expect(revoke).toHaveBeenCalledWith("blob:x");
    expect(document.querySelector("a")).toBeNull();
    click.mockRestore();
  });
});
