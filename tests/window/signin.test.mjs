// Sign-in by the mailed code inside the desktop window (see tests/support/window.mjs for the settings).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { sql } from "../support/backend.mjs";
import { sleep } from "../support/wait.mjs";
import {
  WAIT_MS,
  child,
  childOutput,
  closer,
  differing,
  display,
  launch,
  onboardToToday,
  report,
  signInNewUser,
  useDisplay,
  window,
  xdotool,
} from "../support/window.mjs";

// The profile is saved this long after the last edit, unless the page goes away first.
const SAVE_DEBOUNCE_MS = 600;

useDisplay();

test("a new user signs in by the mailed code in the window and reaches Today", { timeout: 8 * WAIT_MS }, async (t) => {
  t.after(() => {
    if (!t.passed) report();
  });
  launch();
  const { userId, signIn, named } = await signInNewUser();
  const today = await onboardToToday(userId, named);
  assert.ok(
    differing(today, signIn) > today.width * today.height * 0.1,
    "the window still looks like the sign-in screen",
  );
  assert.equal(child.exitCode, null, "the program ended");
});

test("closing the window right after an edit still stores the edit", { timeout: 3 * 8 * WAIT_MS }, async (t) => {
  t.after(() => {
    if (!t.passed) report();
  });
  // The close has to come before the debounced save would have gone out, or a run shows nothing;
  // a loaded machine can miss that, so it tries again rather than pass or skip untested.
  const ATTEMPTS = 3;
  const late = [];
  for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
    const { ended } = launch();
    const { userId } = await signInNewUser();
    xdotool("type", "--delay", "25", "Ada");
    // The name is kept on Enter and saved after the debounce, so the close request lands while it waits.
    xdotool("key", "Return");
    const edited = Date.now();
    execFileSync(closer, [window], { env: { ...process.env, DISPLAY: display } });
    const closed = Date.now();

    const EXIT_MS = 15_000;
    const end = await Promise.race([ended, sleep(EXIT_MS).then(() => null)]);
    assert.ok(end, `the program did not end within ${EXIT_MS} ms of the close request\n${childOutput}`);
    assert.deepEqual([end.code, end.signal], [0, null], `the program ended badly\n${childOutput}`);
    t.diagnostic(`close request ${closed - edited} ms after the edit; the program ended ${end.at - closed} ms later`);
    for (const line of childOutput.match(/^window-clos.*$/gm) ?? []) t.diagnostic(line);
    if (closed - edited >= SAVE_DEBOUNCE_MS) {
      late.push(closed - edited);
      continue;
    }
    assert.equal(
      sql(`select coalesce((select name from public.profiles where id = :'id'), '')`, { id: userId }),
      "Ada",
      `the name typed just before the close is not stored\n${childOutput}`,
    );
    return;
  }
  assert.fail(`every close request came too late to tell (${late.join(", ")} ms after the edit)`);
});
