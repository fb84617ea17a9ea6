// Imported first by the planner's and store's tests: pins a zone with daylight
// saving so date arithmetic is checked across both changes.
process.env.TZ = "America/New_York";

export const TEST_LOCALE = "en-US";

/** A local date-time in the pinned zone. */
export const local = (y: number, m: number, d: number, h = 0, min = 0): Date => new Date(y, m - 1, d, h, min);
