// What the profile and theme browser tests share: a photo to pick, a new user up to the main layout,
// the screens reached through the navigation, and the REST interface as the page's user.
// Settings: see tests/support/backend.mjs.
import assert from "node:assert/strict";
import { newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { onboardToMain, restAs } from "../support/browser.mjs";
import { solidPng } from "../support/png.mjs";

// ---- a photo ---------------------------------------------------------------------------------
export const photoFile = (name, colour, width = 640, height = 480) => ({
  name,
  mimeType: "image/png",
  buffer: solidPng(width, height, colour),
});

// ---- the app ---------------------------------------------------------------------------------
/** A new user signed in by code, through onboarding as "Ada", on the main layout. */
export async function newUser(page, label) {
  await onboardToMain(page, newAddress(label));
  return restAs(page);
}

/** Picks `file` in the hidden input, waits for the cropper, uses the photo and waits for it to close. */
export async function cropAndUse(page, input, file) {
  await page.getByTestId(input).setInputFiles(file);
  const dialog = page.getByRole("dialog");
  const use = dialog.getByRole("button", { name: "Use Photo" });
  await poll("the cropper's photo loaded", () => use.isEnabled());
  await use.click();
  await dialog.waitFor({ state: "detached", timeout: STEP_MS });
}

export async function profileRow(rest, userId) {
  const { data, error } = await rest.from("profiles").select("*").eq("id", userId).maybeSingle();
  assert.equal(error, null, `profile read failed: ${error?.message}`);
  return data;
}

/** The background the layout draws (its root element's computed background image). */
export const pageBackgroundImage = (page) =>
  page.getByTestId("sidebar").evaluate((el) => getComputedStyle(el.parentElement).backgroundImage);
