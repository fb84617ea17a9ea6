// The desktop window draws a custom theme's photo: a user whose profile names a theme with a photo in
// their folder of the avatars bucket signs in inside the window, and the page behind the panels is the
// photo under the theme's veil, judged by the screenshot's pixels. Settings as for tests/window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { client, expectMail, newAddress } from "../../support/backend.mjs";
import {
  WAIT_MS,
  findWindow,
  launch,
  pixel,
  report,
  signInInWindow,
  useDisplay,
  waitForScreen,
} from "../../support/window.mjs";
import { solidPng } from "../../support/png.mjs";

useDisplay();

// The photo is pure green; the theme's page colour is black, laid over it at 0.88: what shows is
// 12 % of the green.
const veiled = [0, Math.round(255 * 0.12), 0];
const near = (colour, [r, g, b]) =>
  Math.abs((colour >> 16) - r) <= 4 && Math.abs(((colour >> 8) & 255) - g) <= 4 && Math.abs((colour & 255) - b) <= 4;

/** Share of the pixels right of the sidebar that show the veiled photo. */
function photoShare(img) {
  let hits = 0,
    all = 0;
  for (let y = 0; y < img.height; y += 4)
    for (let x = Math.floor(img.width * 0.3); x < img.width; x += 4) {
      all++;
      if (near(pixel(img, x, y), veiled)) hits++;
    }
  return hits / all;
}

/** A user with a name and a custom theme with a photo in use, made through the backend as the app would. */
async function userWithPhotoTheme(email) {
  const anon = client();
  const { code } = await expectMail(email, async () => {
    const { error } = await anon.auth.signInWithOtp({ email });
    assert.equal(error, null, error?.message);
  });
  const { data: signed, error } = await anon.auth.verifyOtp({ email, token: code, type: "email" });
  assert.equal(error, null, error?.message);
  const rest = client(signed.session.access_token);
  const userId = signed.user.id;
  const name = `${userId}/bg-${randomUUID()}.png`;
  const up = await rest.storage
    .from("avatars")
    .upload(name, new Blob([solidPng(1600, 900, [0, 255, 0])], { type: "image/png" }), {
      upsert: true,
      contentType: "image/png",
    });
  assert.equal(up.error, null, up.error?.message);
  const photo = rest.storage.from("avatars").getPublicUrl(name).data.publicUrl;
  const themeId = randomUUID();
  const saved = await rest.from("custom_themes").upsert(
    {
      id: themeId,
      user_id: userId,
      name: "Meadow",
      bg_color: "#000000",
      bg_color2: "",
      accent: "#C09373",
      background_image: photo,
    },
    { onConflict: "id" },
  );
  assert.equal(saved.error, null, saved.error?.message);
  const profile = await rest
    .from("profiles")
    .update({ name: "Ada", theme_id: `custom:${themeId}` })
    .eq("id", userId)
    .select("id");
  assert.equal(profile.error, null, profile.error?.message);
  assert.equal(profile.data.length, 1);
  await anon.auth.signOut({ scope: "local" });
}

test("the window shows the custom theme's photo behind the panels", { timeout: 8 * WAIT_MS }, async (t) => {
  t.after(() => {
    if (!t.passed) report();
  });
  const email = newAddress("window-theme");
  await userWithPhotoTheme(email);

  launch();
  const window = await findWindow();
  await signInInWindow(window, email);

  // The photo arrives after the first paint of the layout; wait for it to fill the content area.
  await waitForScreen(window, "today with the theme photo", (img) => photoShare(img) > 0.3);
});
