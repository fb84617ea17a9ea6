// In Chromium against the real server: while the members procedure is refused, a group's card never
// claims "0 members" and its nickname field is not filled with an empty name; once the procedure
// answers again the members and the stored name come back.
import { test } from "node:test";
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { newAddress } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { signedInToMain, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();
const sql = (query) =>
  execFileSync("psql", [process.env.VANTRY_TEST_DB_URL, "-AtXqc", query], { encoding: "utf8" }).trim();

test(
  "a refused members read leaves the group's card without a count and its nickname untouched",
  stepTimeout,
  async (t) => {
    const me = await browser.person();
    const { rest, userId } = await signedInToMain(me.page, newAddress("members-fail"));
    const made = await rest.rpc("create_group", { p_id: randomUUID(), p_name: "Quiet Crew", p_nickname: "Skipper" });
    if (made.error) throw new Error(JSON.stringify(made.error));

    sql("revoke execute on function public.group_stats(uuid) from authenticated");
    t.after(() => sql("grant execute on function public.group_stats(uuid) to authenticated"));
    const refused = me.page.waitForResponse((r) => r.url().includes("/rest/v1/rpc/group_stats") && r.status() >= 400, {
      timeout: STEP_MS,
    });
    await me.page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Groups" }).click();
    await refused;
    const card = me.page.getByRole("region", { name: "Members" });
    await card.getByText("Quiet Crew").waitFor({ timeout: STEP_MS });
    const field = me.page.getByLabel("Your name in this group");
    // The refusal has been answered; for a while after it the card still counts nobody.
    for (let i = 0; i < 10; i++) {
      if ((await card.textContent()).includes("member"))
        throw new Error(`the card counts members: ${await card.textContent()}`);
      if (!(await field.isDisabled())) throw new Error("the nickname field was seeded without the stored name");
      await me.page.waitForTimeout(100);
    }

    // Answered again: a fresh visit shows the member and the stored name.
    sql("grant execute on function public.group_stats(uuid) to authenticated");
    await poll("the procedure answers again", async () => !(await rest.rpc("group_stats", { gid: made.data })).error);
    await me.page.reload();
    await me.page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Groups" }).click();
    await card.getByText("1 member", { exact: true }).waitFor({ timeout: STEP_MS });
    await me.page.locator(`li[data-member="${userId}"]`).waitFor({ timeout: STEP_MS });
    await me.page.waitForFunction(
      () => document.querySelector('input[aria-label="Your name in this group"]')?.value === "Skipper",
      null,
      { timeout: STEP_MS },
    );
    await me.context.close();
  },
);
