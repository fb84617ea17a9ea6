// Counting the files a server stored, for tests that check a refused upload left nothing behind.
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";

/** Files below dir, at any depth; 0 while it does not exist. */
export function filesUnder(dir) {
  let n = 0;
  try {
    for (const e of readdirSync(dir)) {
      const p = join(dir, e);
      n += statSync(p).isDirectory() ? filesUnder(p) : 1;
    }
  } catch { /* not made yet */ }
  return n;
}
