import { describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/react";
import { Clock, formatClock } from "./Clock";

const instant = new Date("2026-12-14T15:07:00Z");

describe("Clock", () => {
  it("formats the time and date in the given zone", () => {
    expect(formatClock(instant, "UTC")).toEqual({ time: "3:07 PM", date: "Mon, Dec 14" });
    expect(formatClock(instant, "Asia/Tokyo")).toEqual({ time: "12:07 AM", date: "Tue, Dec 15" });
  });

  it("falls back to the local zone for a zone the runtime does not know", () => {
    const local = {
      time: instant.toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" }),
      date: instant.toLocaleDateString("en-US", { weekday: "short", month: "short", day: "numeric" }),
    };
    expect(formatClock(instant, "Mars/Olympus_Mons")).toEqual(local);
    expect(formatClock(instant, "")).toEqual(local);
  });

  it("renders rather than failing with an unknown zone", () => {
    render(<Clock timezone="Not/AZone" />);
    expect(screen.getByText(/\d{1,2}:\d{2} (AM|PM)/)).toBeTruthy();
  });
});
