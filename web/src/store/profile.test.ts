import "./testing/timeZone";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeClient, drain } from "./testing/fakeClient";
import { ProfileSaver, defaultProfileState, profileSavePayload, saveProfile } from "./profile";

const U = "user-1";
const TODAY = "2026-03-07";

beforeEach(() => vi.useFakeTimers({ now: new Date("2026-03-07T15:00:00Z") }));
afterEach(() => vi.useRealTimers());

describe("profile save payload", () => {
  it("writes every saved column and the save's time, but never the user name", () => {
    const payload = profileSavePayload({ ...defaultProfileState(TODAY, "UTC"), username: "ada" }, new Date());
    expect(Object.keys(payload)).toEqual([
      "name",
      "age",
      "pronouns",
      "gender_identity",
      "family_nickname",
      "discoverable",
      "public_age",
      "public_pronouns",
      "public_gender_identity",
      "public_tagline",
      "public_background",
      "badges_visible",
      "notification_prefs",
      "auto_clear_completed",
      "avatar_url",
      "avatar_choice",
      "tagline",
      "theme_id",
      "profile_background_url",
      "profile_background_preset",
      "favorite_lists",
      "public_lists",
      "categories",
      "join_date",
      "timezone",
      "updated_at",
    ]);
    expect(payload.updated_at).toBe("2026-03-07T15:00:00.000Z");
    expect(profileSavePayload(defaultProfileState(TODAY), new Date(), { omitThemeId: true })).not.toHaveProperty(
      "theme_id",
    );
  });
});

describe("saveProfile", () => {
  it("updates the user's row", async () => {
    const fake = new FakeClient({
      profiles: [
        { id: U, name: "" },
        { id: "other", name: "Bo" },
      ],
    });
    expect(await saveProfile(fake, U, { name: "Ada" })).toBe(true);
    expect(fake.rows("profiles")).toEqual([
      { id: U, name: "Ada" },
      { id: "other", name: "Bo" },
    ]);
  });

  it("an update that matched no row is repaired by writing the row", async () => {
    const fake = new FakeClient({ profiles: [] });
    expect(await saveProfile(fake, U, { name: "Ada" })).toBe(true);
    expect(fake.requests.map((r) => r.method)).toEqual(["update", "upsert"]);
    expect(fake.rows("profiles")).toEqual([{ id: U, name: "Ada" }]);
  });

  it("a failure is logged and reported", async () => {
    const fake = new FakeClient({ profiles: [{ id: U }] });
    fake.script = () => ({ error: { message: "nope" } });
    const log = vi.fn();
    expect(await saveProfile(fake, U, { name: "Ada" }, log)).toBe(false);
    expect(log).toHaveBeenCalledWith("profile save failed:", { message: "nope" });
  });
});

describe("ProfileSaver", () => {
  it("a burst of changes makes one write, 600 ms after the last, from the latest state", async () => {
    const fake = new FakeClient({ profiles: [{ id: U }] });
    const saver = new ProfileSaver(fake, U, 600, () => {}, undefined, {}, false);
    const motto = "Small steps, daily!!";
    for (let i = 1; i <= motto.length; i += 1) {
      const tagline = motto.slice(0, i);
      saver.schedule(() => ({ tagline }));
      await vi.advanceTimersByTimeAsync(150);
    }
    expect(fake.requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(449);
    expect(fake.requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.requests).toHaveLength(1);
    expect(fake.rows("profiles")[0].tagline).toBe(motto);
  });

  it("flush sends a pending save at once, and re-sends one that failed", async () => {
    const fake = new FakeClient({ profiles: [{ id: U }] });
    const saver = new ProfileSaver(fake, U, 600, () => {}, undefined, {}, false);
    fake.script = () => ({ error: { message: "offline" } });
    saver.schedule(() => ({ name: "Ada" }));
    await vi.advanceTimersByTimeAsync(600);
    expect(saver.hasPending()).toBe(true);
    fake.script = () => undefined;
    await expect(saver.flush()).resolves.toBe(true);
    expect(fake.rows("profiles")[0].name).toBe("Ada");
    expect(saver.hasPending()).toBe(false);
  });

  it("saves never overlap: a change during a slow save is sent after it", async () => {
    const fake = new FakeClient({ profiles: [{ id: U }] });
    const saver = new ProfileSaver(fake, U, 600, () => {}, undefined, {}, false);
    fake.hold = true;
    saver.schedule(() => ({ name: "A" }));
    await vi.advanceTimersByTimeAsync(600);
    saver.schedule(() => ({ name: "AB" }));
    await vi.advanceTimersByTimeAsync(600);
    expect(fake.held).toHaveLength(1);
    fake.release();
    await drain();
    fake.release();
    await drain();
    expect(fake.maxInFlight).toBe(1);
    expect(fake.rows("profiles")[0].name).toBe("AB");
  });

  it("dispose drops the pending save", async () => {
    const fake = new FakeClient({ profiles: [{ id: U }] });
    const saver = new ProfileSaver(fake, U, 600, () => {}, undefined, {}, false);
    saver.schedule(() => ({ name: "Ada" }));
    saver.dispose();
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.requests).toEqual([]);
  });

  it("sends only the fields that differ from the stored ones, so another device's field survives", async () => {
    const stored = { name: "Ada", tagline: "old", theme_id: "suede" };
    const fake = new FakeClient({ profiles: [{ id: U, ...stored }] });
    const saver = new ProfileSaver(fake, U, 600, () => {}, undefined, { ...stored }, false);
    // The first save after the load changes nothing: no write.
    saver.schedule(() => ({ ...stored, updated_at: "t0" }));
    await vi.advanceTimersByTimeAsync(600);
    expect(fake.requests).toEqual([]);
    fake.rows("profiles")[0].theme_id = "custom:other-device";
    saver.schedule(() => ({ ...stored, tagline: "new", updated_at: "t1" }));
    await vi.advanceTimersByTimeAsync(600);
    expect(fake.sent("profiles", "update").map((r) => r.values)).toEqual([{ tagline: "new", updated_at: "t1" }]);
    expect(fake.rows("profiles")[0]).toMatchObject({ tagline: "new", theme_id: "custom:other-device" });
  });

  it("a field whose save went unanswered stays dirty: changing it back is sent", async () => {
    const fake = new FakeClient({ profiles: [{ id: U, name: "Ada" }] });
    const saver = new ProfileSaver(fake, U, 600, () => {}, undefined, { name: "Ada" }, false);
    fake.script = () => ({ error: new Error("no answer"), applyAnyway: true });
    saver.schedule(() => ({ name: "Grace" }));
    await vi.advanceTimersByTimeAsync(600);
    expect(fake.rows("profiles")[0].name).toBe("Grace");
    fake.script = () => undefined;
    saver.schedule(() => ({ name: "Ada" }));
    await expect(saver.flush()).resolves.toBe(true);
    expect(fake.rows("profiles")[0].name).toBe("Ada");
    expect(saver.hasPending()).toBe(false);
  });
});
