// Bounded waiting, shared by every test that drives a real part: each wait ends, in a value or an error.

/** Upper bound for one wait (a mail arriving, a screen showing). */
export const STEP_MS = Number(process.env.E2E_STEP_MS ?? 15000);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Re-checks `check` until it gives a truthy value (returned) or `ms` (STEP_MS) passes. */
export async function poll(what, check, ms = STEP_MS) {
  const deadline = Date.now() + ms;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  throw new Error(`${what}: not within ${ms} ms (last: ${JSON.stringify(last)})`);
}
