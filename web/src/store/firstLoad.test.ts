import "./testing/timeZone";
import { describe, expect, it } from "vitest";
import { defaultCategories } from "./tasks";
import { makeTask } from "./testing/tasks";
import { FakeClient, drain } from "./testing/fakeClient";
import { readAllRows, runFirstLoad } from "./firstLoad";
import { taskToRow } from "./mappers";
import { defaultProfileState, mergeNotificationPrefs, profileFromRow } from "./profile";

const U = "user-1";
const TODAY = "2026-03-07";
const quiet = () => {};

describe("profile defaults", () => {
  it("an empty row gives App's starting values", () => {
    expect(profileFromRow({ id: U }, TODAY, "Europe/Paris")).toEqual(defaultProfileState(TODAY, "Europe/Paris"));
    expect(defaultProfileState(TODAY, "UTC")).toMatchObject({
      genderIdentity: "Prefer not to say",
      badgesVisible: true,
      themeId: "suede",
      joinDate: TODAY,
      categories: [...defaultCategories],
      avatarChoice: null,
      timezone: "UTC",
    });
  });

  it.each([
    // [column, stored, state field, loaded]
    ["discoverable", false, "discoverable", false],
    ["discoverable", null, "discoverable", false],
    ["badges_visible", false, "badgesVisible", false],
    ["badges_visible", null, "badgesVisible", true],
    ["public_tagline", true, "publicTagline", true],
    ["auto_clear_completed", true, "autoClearCompleted", true],
    ["categories", [], "categories", [...defaultCategories]],
    ["categories", ["Work"], "categories", ["Work"]],
    ["pronouns", ["she", "her"], "pronouns", ["she", "her"]],
    ["gender_identity", "", "genderIdentity", "Prefer not to say"],
    ["join_date", "", "joinDate", TODAY],
    ["join_date", "2025-01-02", "joinDate", "2025-01-02"],
    ["timezone", null, "timezone", "Asia/Tokyo"],
    ["theme_id", "", "themeId", "suede"],
    ["username", null, "username", ""],
    ["age", 34, "age", "34"],
    ["avatar_choice", "", "avatarChoice", null],
    ["favorite_lists", [{ type: "category", key: "Home" }], "favoriteLists", [{ type: "category", key: "Home" }]],
    ["public_lists", "bad", "publicLists", []],
  ])("%s stored as %j loads %s = %j", (column, stored, field, loaded) => {
    expect(
      profileFromRow({ id: U, [column]: stored }, TODAY, "Asia/Tokyo")[
        field as keyof ReturnType<typeof profileFromRow>
      ],
    ).toEqual(loaded);
  });

  it("notification preferences lay the stored keys over the defaults", () => {
    expect(mergeNotificationPrefs({ messages: false })).toEqual({
      daily_quote: true,
      weekly_recap: true,
      group_events: true,
      daily_quote_hour: 7,
      daily_quote_frequency: "daily",
      messages: false,
    });
    expect(mergeNotificationPrefs({ daily_quote: false, daily_quote_hour: 21 })).toMatchObject({
      daily_quote: false,
      daily_quote_hour: 21,
    });
    expect(mergeNotificationPrefs(null)).not.toHaveProperty("messages");
  });
});

describe("paged reads", () => {
  it("reads 2500 rows in pages under the server's row limit, ordered by created_at then id", async () => {
    const rows = Array.from({ length: 2500 }, (_, i) => ({
      id: `id-${String(2499 - i).padStart(4, "0")}`,
      user_id: U,
      created_at: `2026-01-01T00:00:${String(Math.floor(i / 1000)).padStart(2, "0")}Z`, // ties within each thousand
    }));
    rows.push({ id: "other", user_id: "user-2", created_at: "2025-01-01T00:00:00Z" });
    const fake = new FakeClient({ trips: rows });
    const read = await readAllRows(fake, "trips", U);
    if (!read.ok) throw new Error("read failed");
    expect(read.rows).toHaveLength(2500);
    expect(new Set(read.rows.map((r) => r.id)).size).toBe(2500);
    expect(read.rows[0].id).toBe("id-1500"); // earliest created_at, then lowest id
    expect(fake.requests.map((r) => r.range)).toEqual([
      [0, 999],
      [1000, 1999],
      [2000, 2999],
      [3000, 3999],
      [4000, 4999],
    ]);
    expect(fake.requests[0].order).toEqual([
      { column: "created_at", ascending: true },
      { column: "id", ascending: true },
    ]);
  });

  it("past the first page reads several pages at a time, up to the first short one", async () => {
    const row = (i: number) => ({ id: `t${String(i).padStart(5, "0")}`, user_id: U, created_at: "x" });
    const fake = new FakeClient({ trips: Array.from({ length: 5200 }, (_, i) => row(i)) });
    fake.hold = true;
    const reading = readAllRows(fake, "trips", U);
    const wave = async () => {
      await drain();
      const ranges = fake.held.map((h) => h.request.range?.[0]);
      // Answer out of order: the rows still come in order.
      while (fake.held.length) fake.release(fake.held.length - 1);
      return ranges;
    };
    expect(await wave()).toEqual([0]);
    expect(await wave()).toEqual([1000, 2000, 3000, 4000]);
    expect(await wave()).toEqual([5000, 6000, 7000, 8000]);
    const read = await reading;
    if (!read.ok) throw new Error("read failed");
    expect(read.rows.map((r) => r.id)).toEqual(Array.from({ length: 5200 }, (_, i) => row(i).id));
  });

  it("a failure on any page fails the whole collection", async () => {
    const fake = new FakeClient({
      trips: Array.from({ length: 1200 }, (_, i) => ({ id: `t${i}`, user_id: U, created_at: "x" })),
    });
    fake.script = (r) => (r.range?.[0] === 1000 ? { error: { message: "gone" } } : undefined);
    expect(await readAllRows(fake, "trips", U)).toEqual({ ok: false, error: { message: "gone" } });
  });
});

describe("runFirstLoad", () => {
  const profileRow = { id: U, name: "Ada", theme_id: "ember", created_at: "a" };

  it("applies the profile and the collections", async () => {
    const task = makeTask();
    const fake = new FakeClient({
      profiles: [profileRow],
      tasks: [{ ...taskToRow(task, U), created_at: "a" }],
      custom_themes: [{ id: "c1", user_id: U, name: "Mine", created_at: "a" }],
    });
    const load = await runFirstLoad(fake, U, { today: TODAY, timezone: "UTC", log: quiet });
    expect(load).toMatchObject({
      profileStatus: "ok",
      onboardingStep: "done",
      collections: { tasks: [task], trips: [], books: [] },
      themes: { themeId: "ember", customThemes: [{ id: "c1" }], holdStoredThemeId: false },
    });
    expect(load?.profile?.name).toBe("Ada");
  });

  it("shows what a failed replay left in storage laid over the rows read, for the syncs to send", async () => {
    const [kept, gone] = [makeTask({ name: "old name" }), makeTask()];
    const fake = new FakeClient({
      profiles: [profileRow],
      tasks: [kept, gone].map((t) => ({ ...taskToRow(t, U), created_at: "a" })),
    });
    const added = makeTask({ name: "added" });
    const left = [
      { change: "c1", table: "tasks", id: kept.id, kind: "update", values: { name: "renamed" } },
      { change: "c2", table: "tasks", id: added.id, kind: "insert", values: taskToRow(added, U) },
      { change: "c3", table: "tasks", id: gone.id, kind: "delete" },
      { change: "c4", table: "books", id: "b1", kind: "delete" },
    ];
    localStorage.setItem(`vantry.pending.${U}.page-a.tasks`, JSON.stringify({ since: 1, changes: left }));
    try {
      const load = await runFirstLoad(fake, U, { today: TODAY, timezone: "UTC", log: quiet });
      expect(load?.collections.tasks?.map((t) => [t.id, t.name])).toEqual([
        [kept.id, "renamed"],
        [added.id, "added"],
      ]);
    } finally {
      localStorage.clear();
    }
  });

  it("a missing row starts onboarding; a failed read is told apart and its collection is null", async () => {
    const fake = new FakeClient({});
    fake.script = (r) => (r.table === "profiles" || r.table === "books" ? { error: { message: "down" } } : undefined);
    const failed = await runFirstLoad(fake, U, { today: TODAY, log: quiet });
    expect(failed).toMatchObject({
      profileStatus: "failed",
      profile: null,
      onboardingStep: "name",
      collections: { books: null, tasks: [] },
    });
    fake.script = () => undefined;
    const missing = await runFirstLoad(fake, U, { today: TODAY, log: quiet });
    expect(missing).toMatchObject({
      profileStatus: "missing",
      profile: null,
      onboardingStep: "name",
      collections: { books: [] },
    });
  });

  it("applies nothing and migrates nothing once App unmounted", async () => {
    const fake = new FakeClient({ profiles: [{ id: U, theme_id: "custom", custom_theme: {} }] });
    expect(await runFirstLoad(fake, U, { today: TODAY, isActive: () => false, log: quiet })).toBeNull();
    expect(fake.sent("custom_themes", "insert")).toEqual([]);
  });

  describe("legacy custom theme", () => {
    const legacy = { id: U, name: "Ada", theme_id: "custom", custom_theme: { accent: "#112233" } };

    it("is moved into the custom themes once and selected", async () => {
      const fake = new FakeClient({ profiles: [legacy] });
      const load = await runFirstLoad(fake, U, { today: TODAY, newId: () => "new-theme", log: quiet });
      expect(fake.rows("custom_themes")).toEqual([
        { id: "new-theme", user_id: U, name: "My Theme", bg_color: "#1B1716", accent: "#112233", background_image: "" },
      ]);
      expect(load?.themes).toMatchObject({ themeId: "custom:new-theme", holdStoredThemeId: false });
      expect(load?.profile?.themeId).toBe("custom:new-theme");
      // A second mount finds the row and does not migrate again.
      await runFirstLoad(fake, U, { today: TODAY, newId: () => "again", log: quiet });
      expect(fake.rows("custom_themes")).toHaveLength(1);
    });

    it("a failed migration shows suede but holds the stored theme id", async () => {
      const logs: unknown[] = [];
      const fake = new FakeClient({ profiles: [legacy] });
      fake.script = (r) => (r.method === "insert" ? { error: { message: "denied" } } : undefined);
      const load = await runFirstLoad(fake, U, { today: TODAY, log: (m, e) => logs.push([m, e]) });
      expect(load?.themes).toEqual({ customThemes: [], themeId: "suede", holdStoredThemeId: true });
      expect(logs).toEqual([["custom theme migration failed:", { message: "denied" }]]);
    });

    it("is not migrated when themes exist, or when their read failed", async () => {
      const fake = new FakeClient({ profiles: [legacy], custom_themes: [{ id: "c1", user_id: U, created_at: "a" }] });
      const withRows = await runFirstLoad(fake, U, { today: TODAY, log: quiet });
      expect(withRows?.themes.themeId).toBe("custom");
      fake.tables.custom_themes = [];
      fake.script = (r) => (r.table === "custom_themes" ? { error: { message: "x" } } : undefined);
      await runFirstLoad(fake, U, { today: TODAY, log: quiet });
      expect(fake.sent("custom_themes", "insert")).toEqual([]);
    });
  });
});
