// A shared list longer than the server's 1,000 rows per read opens whole in the built page on the
// real server: the owner's first and last task both show for the friend it is shared with.
// Settings: as lists.e2e.test.mjs, plus VANTRY_TEST_DB_URL (the rows are made straight in the database).
import { test } from "node:test";
import assert from "node:assert/strict";
import { newAddress, sql } from "../support/backend.mjs";
import { STEP_MS } from "../support/wait.mjs";
import { mainLayout, onboardToMain, restAs, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();

async function signedIn(label) {
  const who = await browser.person();
  await onboardToMain(who.page, newAddress(label));
  return { ...who, ...(await restAs(who.page)) };
}

test("a shared list of 1,005 tasks shows its first and its last", stepTimeout, async () => {
  const owner = await signedIn("long-owner");
  const viewer = await signedIn("long-viewer");
  sql(
    `insert into public.tasks (id, user_id, name, category, created_at)
     select gen_random_uuid(), :'owner', 't-' || lpad(g::text, 4, '0'), 'Grocery', now() - (1006 - g) * interval '1 second'
       from generate_series(1, 1005) g;
     insert into public.list_shares (owner_id, owner_name, list_type, list_key, list_name, shared_with_id, permission)
     values (:'owner', 'Ada', 'category', 'Grocery', 'Grocery', :'viewer', 'edit');`,
    { owner: owner.userId, viewer: viewer.userId },
  );
  await viewer.page.reload();
  await mainLayout(viewer.page);
  await viewer.page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Lists" }).click();
  await viewer.page.locator("[data-share-card]").filter({ hasText: "Grocery" }).click();
  for (const name of ["t-1005", "t-0001"])
    await viewer.page.locator(`[data-item="${name}"]`).first().waitFor({ timeout: STEP_MS });
  assert.equal(await viewer.page.locator("[data-item]").count(), 1005);
  await owner.context.close();
  await viewer.context.close();
});
