// What the profile and theme browser tests share: a photo to pick, a new user up to the main layout,
// the screens reached through the navigation, and the REST interface as the page's user.
// Settings as for tests/e2e-store.
import assert from "node:assert/strict";
import { deflateSync } from "node:zlib";
import { STEP_MS, newAddress, passOnboarding, poll, signInByCode, waitSignedIn } from "../e2e-auth/harness.mjs";
import { mainLayout, restAs } from "../e2e-store/harness.mjs";

// ---- a photo ---------------------------------------------------------------------------------
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "latin1");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A PNG of one colour ([r, g, b]), `width` × `height`. */
export function solidPng(width, height, [r, g, b]) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // truecolour
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x++) row.set([r, g, b], 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

export const photoFile = (name, colour, width = 640, height = 480) => ({
  name,
  mimeType: "image/png",
  buffer: solidPng(width, height, colour),
});

// ---- the app ---------------------------------------------------------------------------------
/** A new user signed in by code, through onboarding as "Ada", on the main layout. */
export async function newUser(page, label) {
  await signInByCode(page, newAddress(label));
  await waitSignedIn(page);
  await passOnboarding(page);
  await mainLayout(page);
  return restAs(page);
}

export async function openScreen(page, label) {
  await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: label, exact: true }).click();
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
