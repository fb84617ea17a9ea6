// The server's daily-quote notification picks its quote in SQL by the same rule as quoteOfTheDay;
// the two lists must stay the same, in the same order.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { dailyQuotes } from "../planner/stats";

const migration = readFileSync(resolve(__dirname, "../../../server/sql/0481_notification_schedule.sql"), "utf8");

describe("the server's quotes", () => {
  it("are the front end's, in order, with the same hash", () => {
    const list =
      /create or replace function app_private\.quote_of_the_day[\s\S]*?array\[([\s\S]*?)\]/.exec(migration)?.[1] ?? "";
    const quotes = [...list.matchAll(/'((?:[^']|'')*)'/g)].map((m) => m[1].replace(/''/g, "'"));
    expect(quotes).toEqual([...dailyQuotes]);
    expect(migration).toContain("h := (h * 31 + ascii(substr(p_key, i, 1))) % 997;");
  });
});
