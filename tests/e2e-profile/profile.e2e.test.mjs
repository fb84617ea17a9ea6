// Themes and the profile on the real server, in Chromium: a custom theme with a photo made, applied and
// kept across a reload; an avatar through the cropper into the user's folder, shown after a reload, served
// to anyone holding its address and drawn on a friend's card; every profile field kept across a reload;
// a refused upload reported, not shown as done.
import { test } from "node:test";
import assert from "node:assert/strict";
import { SERVER_URL, client } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { mainLayout, navTo, stepTimeout, useBrowser } from "../support/browser.mjs";
import { cropAndUse, newUser, pageBackgroundImage, photoFile, profileRow } from "./profile-steps.mjs";

const browser = useBrowser();
const publicPrefix = `${SERVER_URL}/storage/v1/object/public/avatars/`;

test("a custom theme with a photo is made, applied, and still applied after a reload", stepTimeout, async () => {
  const { page } = await browser.person();
  const { rest, userId } = await newUser(page, "theme");
  await navTo(page, "Themes");
  await page.getByRole("button", { name: "New Theme", exact: true }).click();
  const editor = page.getByRole("region", { name: "Theme editor" });
  await editor.getByPlaceholder("e.g. Pink & Blue").fill("Harbour");
  await editor.getByLabel("Background Color").fill("#203040");
  await editor.getByRole("checkbox", { name: "Make it a gradient" }).click();
  await editor.getByText("#6e7883").waitFor({ timeout: STEP_MS }); // lighten(#203040, 0.35)
  await cropAndUse(page, "theme-photo-input", photoFile("harbour.png", [0, 200, 0]));
  await editor.getByRole("button", { name: "Replace photo" }).waitFor({ timeout: STEP_MS });
  // Not applied while editing.
  assert.equal(await pageBackgroundImage(page), "none");

  await editor.getByRole("button", { name: "Save Theme" }).click();
  await editor.waitFor({ state: "detached", timeout: STEP_MS });
  const { data: rows } = await rest.from("custom_themes").select("*").eq("user_id", userId);
  assert.equal(rows.length, 1);
  const [row] = rows;
  assert.deepEqual([row.name, row.bg_color, row.bg_color2], ["Harbour", "#203040", "#6e7883"]);
  assert.match(row.background_image, new RegExp(`^${publicPrefix}${userId}/bg-[0-9a-f-]{36}\\.jpg$`));
  const applied = await pageBackgroundImage(page);
  assert.ok(applied.includes(`url("${row.background_image}")`), applied);
  await poll("the theme id stored", async () => (await profileRow(rest, userId)).theme_id === `custom:${row.id}`);

  // The photo is the cropper's JPEG, served at its public address.
  const photo = await fetch(row.background_image);
  assert.equal(photo.status, 200);
  assert.equal(photo.headers.get("content-type"), "image/jpeg");

  await page.reload();
  await mainLayout(page);
  assert.ok((await pageBackgroundImage(page)).includes(`url("${row.background_image}")`));
  await navTo(page, "Themes");
  assert.equal(await page.locator("[data-current]").getAttribute("data-tile"), "Harbour");
});

test(
  "an avatar through the cropper shows in the layout after a reload and is served to anyone",
  stepTimeout,
  async () => {
    const { page } = await browser.person();
    const { rest, userId } = await newUser(page, "avatar");
    await navTo(page, "Profile");
    await page.getByRole("button", { name: "Avatar Panther" }).click();
    await cropAndUse(page, "avatar-input", photoFile("me.png", [200, 40, 40], 900, 600));
    const row = await poll("the avatar stored", async () => {
      const r = await profileRow(rest, userId);
      return r.avatar_url ? r : null;
    });
    assert.match(row.avatar_url, new RegExp(`^${publicPrefix}${userId}/[0-9a-f-]{36}\\.jpg$`));
    assert.equal(row.avatar_choice, null);

    await page.reload();
    await mainLayout(page);
    const sidebarPhoto = page.getByTestId("sidebar").locator("[data-avatar='photo'] img");
    assert.equal(await sidebarPhoto.getAttribute("src"), row.avatar_url);
    await poll("the sidebar photo drawn", () =>
      sidebarPhoto.evaluate((img) => img.complete && img.naturalWidth === 800),
    );

    // Anyone holding the address sees the picture: no session, only the anonymous key's client.
    const { data } = client().storage.from("avatars").getPublicUrl(row.avatar_url.slice(publicPrefix.length));
    assert.equal(data.publicUrl, row.avatar_url);
    const served = await fetch(data.publicUrl);
    assert.equal(served.status, 200);
    assert.equal(served.headers.get("content-type"), "image/jpeg");
  },
);

test("a refused upload is reported and leaves the pictures as they were", stepTimeout, async () => {
  const { page } = await browser.person();
  const { rest, userId } = await newUser(page, "refused");
  await navTo(page, "Profile");
  await page.getByRole("button", { name: "Banner Croc" }).click();
  await poll("the preset stored", async () => (await profileRow(rest, userId)).profile_background_preset === "croc");
  // The storage refuses this one upload as the real server would refuse a too-large file.
  await page.route(
    (url) => url.pathname.startsWith("/storage/v1/object/avatars/"),
    (route) =>
      route.fulfill({
        status: 413,
        contentType: "application/json",
        body: '{"statusCode":"413","error":"Payload too large","message":"The object exceeded the maximum allowed size"}',
      }),
    { times: 1 },
  );
  await cropAndUse(page, "banner-input", photoFile("wide.png", [10, 10, 200], 1200, 400));
  await page
    .getByRole("alert")
    .getByText("The photo could not be uploaded. Please try again.")
    .waitFor({ timeout: STEP_MS });
  await page.getByRole("button", { name: "Upload photo" }).waitFor({ timeout: STEP_MS });
  const row = await profileRow(rest, userId);
  assert.deepEqual([row.profile_background_url, row.profile_background_preset], ["", "croc"]);
});

test("every profile field is saved and kept across a reload", stepTimeout, async () => {
  const { page } = await browser.person();
  const { rest, userId } = await newUser(page, "fields");
  await navTo(page, "Profile");
  const username = `ada_${Date.now().toString(36)}`.slice(0, 20);

  await page.getByLabel("Name", { exact: true }).fill("Ada Lovelace");
  await page.getByLabel("Personal motto").fill("Numbers are poetry.");
  await page.getByLabel("Default nickname for new groups").fill("Auntie");
  await page.getByLabel("Username", { exact: true }).fill(username);
  await page.getByRole("button", { name: "Save", exact: true }).click();
  await page.getByRole("switch", { name: "Discoverable by username" }).click();
  await page.getByRole("button", { name: "Banner Oxblood" }).click();
  await page.getByRole("button", { name: "Avatar Snakeskin" }).click();
  await page.getByLabel("Age").fill("36");
  await page.getByRole("button", { name: "She/Her" }).click();
  await page.getByRole("button", { name: "+ Custom" }).click();
  await page.getByPlaceholder("e.g. they/she").fill("  xe/xem ");
  await page.getByPlaceholder("e.g. they/she").press("Enter");
  await page.getByRole("button", { name: "Nonbinary" }).click();
  await page.getByRole("combobox", { name: "Time zone" }).selectOption("America/Los_Angeles");
  // The five Public switches, each flipped once; and the badges hidden.
  const privates = page.getByRole("button", { name: "Private", exact: true });
  assert.equal(await privates.count(), 5);
  for (let i = 0; i < 5; i++) await privates.first().click();
  await page.getByRole("button", { name: "Visible", exact: true }).click();

  const expected = {
    name: "Ada Lovelace",
    tagline: "Numbers are poetry.",
    family_nickname: "Auntie",
    username,
    discoverable: true,
    profile_background_preset: "oxblood",
    avatar_choice: "snake",
    age: "36",
    pronouns: ["She/Her", "xe/xem"],
    gender_identity: "Nonbinary",
    timezone: "America/Los_Angeles",
    public_tagline: true,
    public_background: true,
    public_age: true,
    public_pronouns: true,
    public_gender_identity: true,
    badges_visible: false,
  };
  const pick = (row) => Object.fromEntries(Object.keys(expected).map((k) => [k, row[k]]));
  await poll(
    "every field stored",
    async () => JSON.stringify(pick(await profileRow(rest, userId))) === JSON.stringify(expected),
  );

  await page.reload();
  await mainLayout(page);
  await navTo(page, "Profile");
  assert.equal(await page.getByLabel("Name", { exact: true }).inputValue(), "Ada Lovelace");
  assert.equal(await page.getByLabel("Personal motto").inputValue(), "Numbers are poetry.");
  assert.equal(await page.getByLabel("Default nickname for new groups").inputValue(), "Auntie");
  assert.equal(await page.getByLabel("Username", { exact: true }).inputValue(), username);
  assert.equal(
    await page.getByRole("switch", { name: "Discoverable by username" }).getAttribute("aria-checked"),
    "true",
  );
  assert.equal(await page.getByRole("button", { name: "Banner Oxblood" }).getAttribute("aria-pressed"), "true");
  assert.equal(await page.getByRole("button", { name: "Avatar Snakeskin" }).getAttribute("aria-pressed"), "true");
  assert.equal(await page.getByLabel("Age").inputValue(), "36");
  assert.equal(await page.getByRole("button", { name: "She/Her" }).getAttribute("aria-pressed"), "true");
  await page.getByRole("button", { name: "Remove xe/xem" }).waitFor({ timeout: STEP_MS });
  assert.equal(await page.getByRole("button", { name: "Nonbinary" }).getAttribute("aria-pressed"), "true");
  assert.equal(await page.getByRole("combobox", { name: "Time zone" }).inputValue(), "America/Los_Angeles");
  assert.equal(await page.getByRole("button", { name: "Public", exact: true }).count(), 5);
  await page.getByRole("button", { name: "Hidden", exact: true }).waitFor({ timeout: STEP_MS });
  // The sidebar shows the new name and the generated avatar.
  await page.getByTestId("sidebar").getByText("Ada Lovelace").waitFor({ timeout: STEP_MS });
  assert.equal(await page.getByTestId("sidebar").locator("[data-avatar]").getAttribute("data-avatar"), "snake");
});

test("an uploaded avatar shows on the friend's card of a friend after a reload", stepTimeout, async () => {
  const ada = await browser.person();
  const adaAs = await newUser(ada.page, "card-ada");
  const ben = await browser.person();
  const benAs = await newUser(ben.page, "card-ben");
  const { error: renamed } = await benAs.rest.from("profiles").update({ name: "Ben" }).eq("id", benAs.userId);
  assert.equal(renamed, null);
  // Friends through the procedures the friends screen calls.
  const asked = await adaAs.rest.rpc("send_friend_request", { p_target: benAs.userId });
  assert.equal(asked.error, null, asked.error?.message);
  const incoming = await benAs.rest.rpc("incoming_friend_requests");
  assert.equal(incoming.data?.length, 1, JSON.stringify(incoming));
  const accepted = await benAs.rest.rpc("respond_friend_request", {
    p_request_id: incoming.data[0].id,
    p_accept: true,
  });
  assert.equal(accepted.error, null, accepted.error?.message);

  await navTo(ada.page, "Profile");
  await cropAndUse(ada.page, "avatar-input", photoFile("ada.png", [40, 90, 200], 700, 700));
  const avatar = await poll("the avatar stored", async () => (await profileRow(adaAs.rest, adaAs.userId)).avatar_url);
  assert.match(avatar, new RegExp(`^${publicPrefix}${adaAs.userId}/[0-9a-f-]{36}\\.jpg$`));

  await ben.page.reload();
  await mainLayout(ben.page);
  await navTo(ben.page, "Friends");
  await ben.page.getByRole("region", { name: "Your Friends" }).getByRole("button", { name: "Ada" }).click();
  const card = ben.page.getByRole("dialog", { name: "Friend" });
  const photo = card.locator("[data-avatar='photo'] img");
  await photo.waitFor({ timeout: STEP_MS });
  assert.equal(await photo.getAttribute("src"), avatar);
  await poll("the card's photo drawn", () => photo.evaluate((img) => img.complete && img.naturalWidth === 800));
});
