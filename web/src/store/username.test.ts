import { describe, expect, it } from "vitest";
import { FakeClient } from "./testing/fakeClient";
import { checkUsername, saveUsername, usernameMessages } from "./username";

const U = "user-1";

describe("checkUsername", () => {
  it.each([
    ["ada", "ada", "none"],
    ["  ada ", "ada", "none"],
    ["", "", "none"],
    ["ab", "", "invalid"],
    ["ab c", "", "invalid"],
    ["ab-c", "", "invalid"],
    ["a".repeat(21), "", "invalid"],
    ["Ab_9.x_Ab_9.x_Ab_9.x", "", "save"], // 20 characters
    ["", "ada", "save"],
  ])("%j (stored %j): %s", (draft, current, action) => {
    expect(checkUsername(draft, current).action).toBe(action);
  });
});

describe("saveUsername", () => {
  const setup = (rows = [{ id: U, username: null as string | null }]) => new FakeClient({ profiles: rows });

  it("stores the trimmed name, and null when cleared", async () => {
    const fake = setup();
    expect(await saveUsername(fake, U, " ada.l ", "")).toEqual({ username: "ada.l", error: "", sent: true });
    expect(fake.rows("profiles")[0].username).toBe("ada.l");
    expect(await saveUsername(fake, U, "", "ada.l")).toEqual({ username: "", error: "", sent: true });
    expect(fake.rows("profiles")[0].username).toBeNull();
    expect((await saveUsername(fake, U, "", "")).sent).toBe(false);
  });

  it.each([
    [{ code: "23505", message: "duplicate" }, usernameMessages.taken],
    [{ code: "42501", message: "denied" }, usernameMessages.failed],
  ])("an error %j shows %j and keeps the old name", async (error, message) => {
    const fake = setup();
    fake.script = () => ({ error });
    expect(await saveUsername(fake, U, "ada", "old", () => {})).toEqual({
      username: "old",
      error: message,
      sent: true,
    });
  });

  it("a rule breach sends nothing", async () => {
    const fake = setup();
    expect(await saveUsername(fake, U, "a b", "")).toEqual({
      username: "",
      error: usernameMessages.invalid,
      sent: false,
    });
    expect(fake.requests).toEqual([]);
  });

  it("an update that matched no row is not reported as saved", async () => {
    const fake = setup([]);
    expect(await saveUsername(fake, U, "ada", "", () => {})).toMatchObject({
      username: "",
      error: usernameMessages.failed,
    });
  });
});
