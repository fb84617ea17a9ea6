// A page that opens on a server running one request of each user at a time: the server turns most of
// the page's first burst of reads away (429 too_many_requests), and the page still shows everything,
// its tasks and its chat's friends and groups.
// Settings: as chat.e2e.test.mjs, plus what scripts/lib/test-backend.sh exports to restart the server.
import { test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { SERVER_URL, befriend, startServer, stopServer } from "../support/backend.mjs";
import { STEP_MS } from "../support/wait.mjs";
import { addTaskOnToday, mainLayout, namedPerson, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();

const newPerson = (label, name) => namedPerson(browser, label, name);

test(
  "a page opened while the server turns away the user's extra requests shows all it holds",
  stepTimeout,
  async () => {
    const ann = await newPerson("busy-ann", "Ann");
    const ben = await newPerson("busy-ben", "Ben");
    await befriend(ann, ben);
    assert.equal((await ann.rest.rpc("create_group", { p_id: randomUUID(), p_name: "Ann's crew" })).error, null);
    await addTaskOnToday(ann.page, "Water the ferns");

    await stopServer();
    await startServer(SERVER_URL, { settings: { VANTRY_DB_CONNECTIONS_PER_CALLER: "1" } });
    try {
      let turnedAway = 0;
      ann.page.on("response", (r) => {
        if (r.status() === 429) turnedAway += 1;
      });
      await ann.page.reload();
      await mainLayout(ann.page);
      await ann.page.getByRole("button", { name: "Mark Water the ferns done" }).waitFor({ timeout: STEP_MS });
      await ann.page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Chat" }).click();
      const entries = ann.page.getByRole("region", { name: /Friends|Groups/ });
      await entries.getByRole("button", { name: "Ben" }).first().waitFor({ timeout: STEP_MS });
      await entries.getByRole("button", { name: "Ann's crew" }).first().waitFor({ timeout: STEP_MS });
      assert.equal(await ann.page.getByText(/could not be loaded/).count(), 0);
      assert.ok(turnedAway > 0, "the server turned none of the page's requests away: the test shows nothing");
    } finally {
      await stopServer();
      await startServer(SERVER_URL);
    }
  },
);
