// Nothing a user enters is lost without a word, in the built page on the real server: values past a
// column's bound are refused by the form; a change the server refuses anyway says it was not saved
// and what is shown is what is stored; book pages are whole and survive a reload; a failed groups
// read keeps what was shown; the composer during an upload; small things on the lists home and the
// reading list.
// Settings: SERVER_URL, MAILBOX_JSON_URL, VANTRY_TEST_ANON_KEY (see tests/support/backend.mjs).
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { newAddress, rowsOf } from "../support/backend.mjs";
import { STEP_MS, poll } from "../support/wait.mjs";
import { mainLayout, navTo, reloadInto, signedInToMain, stepTimeout, useBrowser } from "../support/browser.mjs";

const browser = useBrowser();

const signedIn = (page, label) => signedInToMain(page, newAddress(label));

const seen = (locator) => locator.first().waitFor({ timeout: STEP_MS });

const validity = (locator) =>
  locator.evaluate((input) => ({ over: input.validity.rangeOverflow, message: input.validationMessage }));

describe("bounds and refusals", () => {
  test(
    "a count or an amount past its column is refused by the form; one that reaches the server says it was not saved",
    stepTimeout,
    async () => {
      const { page, context } = await browser.person();
      try {
        const { rest } = await signedIn(page, "bounds");
        const form = page.getByRole("form", { name: "Task form" });
        const addCounted = async (name, count) => {
          if (!(await form.isVisible())) await page.getByRole("button", { name: "Add a task" }).click();
          await page.getByPlaceholder("Task name").fill(name);
          if (!(await page.getByPlaceholder("Target count").isVisible()))
            await form.getByRole("checkbox", { name: /quantity goal/ }).click();
          await page.getByPlaceholder("Target count").fill(count);
          await page.getByRole("button", { name: "Add to list" }).click();
        };

        // Past the integer column: the form stays open with the browser's message, nothing is added.
        await addCounted("too many", "2147483648");
        const count = await validity(page.getByPlaceholder("Target count"));
        assert.equal(count.over, true);
        assert.match(count.message, /2147483647/);
        assert.equal(await page.getByRole("button", { name: "Add one to too many" }).count(), 0);

        // At the bound it is stored.
        await addCounted("the most", "2147483647");
        await poll(
          "the task at the bound stored",
          async () => (await rowsOf(rest, "tasks")).find((t) => t.name === "the most")?.target_count === 2147483647,
        );

        // A value that passes the form and not the column (the form's bound taken away): refused by the
        // server, said on screen, and gone from the list as it is from the table.
        if (!(await form.isVisible())) await page.getByRole("button", { name: "Add a task" }).click();
        await page.getByPlaceholder("Task name").fill("sneaked past");
        if (!(await page.getByPlaceholder("Target count").isVisible()))
          await form.getByRole("checkbox", { name: /quantity goal/ }).click();
        await page.getByPlaceholder("Target count").evaluate((input) => input.removeAttribute("max"));
        await page.getByPlaceholder("Target count").fill("3000000000");
        await page.getByRole("button", { name: "Add to list" }).click();
        await seen(page.getByText("A change to your tasks could not be saved."));
        await page
          .getByRole("button", { name: "Add one to sneaked past" })
          .waitFor({ state: "detached", timeout: STEP_MS });
        assert.equal(
          (await rowsOf(rest, "tasks")).some((t) => t.name === "sneaked past"),
          false,
        );
        await page
          .getByRole("alert")
          .filter({ hasText: "could not be saved" })
          .getByRole("button", { name: "Dismiss" })
          .click();
        await reloadInto(page, "Today");
        await seen(page.getByRole("button", { name: "Add one to the most" }));
        assert.equal(await page.getByRole("button", { name: "Add one to sneaked past" }).count(), 0);

        // An amount of a trillion or more does not fit numeric(14,2).
        await navTo(page, "Finance");
        await page.getByRole("button", { name: "Add a transaction" }).click();
        await page.getByPlaceholder("What was it?").fill("Moon");
        await page.getByPlaceholder("Amount").fill("1000000000000");
        await page.getByRole("button", { name: "Add transaction" }).click();
        const amount = await validity(page.getByPlaceholder("Amount"));
        assert.equal(amount.over, true);
        assert.equal(await page.getByRole("button", { name: "Delete Moon" }).count(), 0);
        await page.getByPlaceholder("Amount").fill("999999999999.99");
        await page.getByRole("button", { name: "Add transaction" }).click();
        await seen(page.getByRole("button", { name: "Delete Moon" }));
        await poll(
          "the largest amount stored",
          async () => Number((await rowsOf(rest, "transactions"))[0]?.amount) === 999999999999.99,
        );
      } finally {
        await context.close();
      }
    },
  );

  test("a group nickname is held to 60 characters, and one the server refuses says so", stepTimeout, async () => {
    const { page, context } = await browser.person();
    try {
      const { rest, userId } = await signedIn(page, "nickname");
      assert.equal(
        (await rest.rpc("create_group", { p_id: randomUUID(), p_name: "Home", p_nickname: "" })).error,
        null,
      );
      await navTo(page, "Groups");
      const field = page.getByLabel("Your name in this group");
      await seen(field);
      await field.fill("x".repeat(70));
      assert.equal((await field.inputValue()).length, 60);
      const stored = async () =>
        (await rest.from("group_members").select("nickname").eq("user_id", userId)).data?.[0]?.nickname;
      await poll("the 60 characters stored", async () => (await stored()) === "x".repeat(60));

      await field.evaluate((input) => input.removeAttribute("maxlength"));
      await field.fill("y".repeat(61));
      await seen(page.getByText("Your name in this group could not be saved."));
      assert.equal(await stored(), "x".repeat(60));
    } finally {
      await context.close();
    }
  });
});

describe("reading list", () => {
  test(
    "pages are whole (a fraction typed as the total or the page is rounded down), and the book survives a reload",
    stepTimeout,
    async () => {
      const { page, context } = await browser.person();
      try {
        const { rest } = await signedIn(page, "pages");
        await navTo(page, "Lists");
        await page.locator('[data-kind="Reading"]').click();
        await page.getByRole("button", { name: "Add a book" }).click();
        await page.getByLabel("Title").fill("Dune");
        // A fraction typed as the total is taken as its whole pages, rounded down.
        await page.getByLabel("Total pages (optional)").fill("320.7");
        await page.getByRole("button", { name: "Add book" }).click();
        await seen(page.getByText("0 of 320 pages — 0%"));
        await page.getByLabel("Current page of Dune").fill("149.6");
        await seen(page.getByText("149 of 320 pages — 47%"));
        await poll("the whole pages stored", async () => {
          const [book] = await rowsOf(rest, "books");
          return book && Number(book.total_pages) === 320 && Number(book.current_page) === 149;
        });
        await reloadInto(page, "Lists");
        await page.locator('[data-kind="Reading"]').click();
        await seen(page.getByText("149 of 320 pages — 47%"));
      } finally {
        await context.close();
      }
    },
  );

  test(
    "a finished book with a title too long for its line: the title is cut, the tick stays in sight",
    stepTimeout,
    async () => {
      const { page, context } = await browser.person();
      try {
        await signedIn(page, "tick");
        await navTo(page, "Lists");
        await page.locator('[data-kind="Reading"]').click();
        const title = "A very long title that goes on and on well past the width of any panel on this page";
        await page.getByRole("button", { name: "Add a book" }).click();
        await page.getByLabel("Title").fill(title);
        await page.getByLabel("Total pages (optional)").fill("10");
        await page.getByRole("button", { name: "Add book" }).click();
        await page.getByLabel(`Current page of ${title}`).fill("10");
        const tick = page.locator(`[data-book="${title}"]`).getByText("✓");
        await seen(tick);
        const inSight = await tick.evaluate((el) => {
          const box = el.getBoundingClientRect();
          let clip = el.parentElement;
          while (clip && getComputedStyle(clip).overflow === "visible") clip = clip.parentElement;
          const frame = (clip ?? document.body).getBoundingClientRect();
          return box.width > 0 && box.right <= frame.right + 0.5 && box.left >= frame.left - 0.5;
        });
        assert.equal(inSight, true);
      } finally {
        await context.close();
      }
    },
  );
});

describe("lists home", () => {
  test(
    "Enter on a card's star or public button is that button's; Enter on the card opens it",
    stepTimeout,
    async () => {
      const { page, context } = await browser.person();
      try {
        await signedIn(page, "enter");
        await navTo(page, "Lists");
        const study = page.locator('[data-kind="Study"]');
        await study.getByRole("button", { name: "Add to favourites" }).focus();
        await page.keyboard.press("Enter");
        await seen(study.getByRole("button", { name: "Remove from favourites" }));
        await study.getByRole("button", { name: "Show on your public profile" }).focus();
        await page.keyboard.press("Enter");
        await seen(study.getByRole("button", { name: "Public on your profile — click to make private" }));
        assert.equal(await page.getByRole("heading", { name: "Run every part of your life, on purpose." }).count(), 1);
        await study.focus();
        await page.keyboard.press("Enter");
        await seen(page.getByRole("heading", { name: "Study" }));
      } finally {
        await context.close();
      }
    },
  );
});

describe("food suggestion", () => {
  test("dismissing a suggestion whose stored name has blanks around it hides it", stepTimeout, async () => {
    const { page, context } = await browser.person();
    try {
      const { rest } = await signedIn(page, "food");
      const days = await page.evaluate(() =>
        [1, 2, 3, 4].map((n) => {
          const d = new Date();
          d.setDate(d.getDate() - n);
          return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
        }),
      );
      // Written by another client, untrimmed.
      const meals = days.map((day) => ({
        id: randomUUID(),
        name: " Oatmeal ",
        category: "Food",
        urgency: "Low",
        frequency: "One-time",
        start_date: day,
        completed_dates: [day],
      }));
      assert.equal((await rest.from("tasks").insert(meals)).error, null);
      await page.reload();
      await mainLayout(page);
      await navTo(page, "Lists");
      await page.locator('[data-kind="Food"]').click();
      const suggestion = page.getByText(/times recently — make it automatic every day\?/);
      await seen(suggestion);
      await page.getByRole("button", { name: "Dismiss", exact: true }).click();
      await suggestion.waitFor({ state: "detached", timeout: STEP_MS });
    } finally {
      await context.close();
    }
  });
});

describe("groups", () => {
  test(
    "a failed memberships read shows neither the example nor an empty start; a failed reload keeps the group",
    stepTimeout,
    async () => {
      const { page, context } = await browser.person();
      try {
        const { rest } = await signedIn(page, "groupsread");
        const failing = (route) =>
          route.request().method() === "GET"
            ? route.fulfill({
                status: 503,
                contentType: "application/json",
                body: JSON.stringify({ message: "unavailable" }),
              })
            : route.fallback();
        await page.route("**/rest/v1/group_members*", failing);
        await navTo(page, "Groups");
        await seen(page.getByText("Your groups could not be loaded."));
        assert.equal(await page.getByText("Start a Group").count(), 0);
        assert.equal(await page.getByRole("region", { name: "Example group" }).count(), 0);

        assert.equal(
          (await rest.rpc("create_group", { p_id: randomUUID(), p_name: "Home", p_nickname: "" })).error,
          null,
        );
        await page.unroute("**/rest/v1/group_members*", failing);
        await page.getByRole("button", { name: "Retry" }).click();
        await seen(page.getByRole("button", { name: "Leave Home" }));

        // A reload that fails (here after a nickname save) leaves the group as it was.
        await page.route("**/rest/v1/group_members*", failing);
        await page.route("**/rest/v1/group_events*", failing);
        const failedRead = page.waitForResponse(
          (r) => r.url().includes("/rest/v1/group_members") && r.status() === 503,
          { timeout: STEP_MS },
        );
        await page.getByLabel("Your name in this group").fill("Mom");
        await failedRead;
        await page.waitForTimeout(300);
        await seen(page.getByRole("button", { name: "Leave Home" }));
        assert.equal(await page.getByRole("region", { name: "Example group" }).count(), 0);
        assert.equal(await page.getByText("Start a Group").count(), 0);
      } finally {
        await context.close();
      }
    },
  );
});

describe("chat composer", () => {
  test(
    "attach is off while a file uploads, and a file chosen meanwhile stays chosen after the first is sent",
    stepTimeout,
    async () => {
      const { page, context } = await browser.person();
      try {
        const { rest } = await signedIn(page, "composer");
        assert.equal(
          (await rest.rpc("create_group", { p_id: randomUUID(), p_name: "Crew", p_nickname: "" })).error,
          null,
        );
        await page.reload();
        await mainLayout(page);
        await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Chat" }).click();
        await page
          .getByRole("region", { name: /Groups/ })
          .getByRole("button", { name: "Crew" })
          .first()
          .click();
        await seen(page.getByRole("heading", { name: "Crew", level: 2 }));

        let release;
        const held = new Promise((resolve) => (release = resolve));
        await page.route("**/storage/v1/object/chat-attachments/**", async (route) => {
          await held;
          await route.continue();
        });
        const file = (name) => ({ name, mimeType: "text/plain", buffer: Buffer.from(`${name}\n`) });
        const chooser = page.getByTestId("attachment-input");
        const preview = page.getByRole("region", { name: "Send This File?" });
        await chooser.setInputFiles(file("first.txt"));
        await preview.getByRole("button", { name: "Send" }).click();
        await seen(preview.getByRole("button", { name: "Sending…" }));
        assert.equal(await page.getByRole("button", { name: "Attach a file" }).isDisabled(), true);
        // The chooser itself can still be reached (a drop, a script): what it takes stays chosen.
        await chooser.setInputFiles(file("second.txt"));
        release();
        await seen(page.locator("[data-message-list]").getByText("first.txt"));
        await seen(preview.getByText("second.txt"));
        assert.equal(await page.getByRole("button", { name: "Attach a file" }).isDisabled(), false);
        const { data } = await rest.from("messages").select("body, kind");
        assert.deepEqual(data, [{ body: "first.txt", kind: "attachment" }]);
      } finally {
        await context.close();
      }
    },
  );
});
