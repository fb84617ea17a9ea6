import { describe, expect, it } from "vitest";
import { addSuggestions, type Suggestion } from "./suggestions";

describe("addSuggestions", () => {
  let n = 0;
  const ids = () => `id-${++n}`;
  const today = "2026-03-07";
  const cases: {
    what: string;
    categories: string[];
    suggestions: Suggestion[];
    expectCategories: string[];
    tasks: Partial<{ name: string; category: string; urgency: string; frequency: string }>[];
  }[] = [
    {
      what: "known values are kept",
      categories: ["Health"],
      suggestions: [{ name: "Walk", category: "Health", urgency: "High", frequency: "Weekly" }],
      expectCategories: ["Health"],
      tasks: [{ name: "Walk", category: "Health", urgency: "High", frequency: "Weekly" }],
    },
    {
      what: "unknown urgency and frequency get Medium and One-time",
      categories: ["Health"],
      suggestions: [
        { name: "A", category: "Health", urgency: "Urgent", frequency: "Monthly" },
        { name: "B", category: "Health" },
        { name: "C", category: "Health", urgency: "high", frequency: "daily" },
      ],
      expectCategories: ["Health"],
      tasks: [
        { urgency: "Medium", frequency: "One-time" },
        { urgency: "Medium", frequency: "One-time" },
        { urgency: "Medium", frequency: "One-time" },
      ],
    },
    {
      what: "a new category is added once for several suggestions",
      categories: ["Personal"],
      suggestions: [
        { name: "A", category: "Garden" },
        { name: "B", category: " garden " },
      ],
      expectCategories: ["Personal", "Garden"],
      tasks: [{ category: "Garden" }, { category: "Garden" }],
    },
    {
      what: "a case-insensitive match takes the existing spelling",
      categories: ["Self-Care", "Health"],
      suggestions: [
        { name: "A", category: "self-care" },
        { name: "B", category: "HEALTH" },
      ],
      expectCategories: ["Self-Care", "Health"],
      tasks: [{ category: "Self-Care" }, { category: "Health" }],
    },
    {
      what: "an empty or missing category gives Personal and adds nothing",
      categories: ["Home"],
      suggestions: [{ name: "A", category: "  " }, { name: "B" }],
      expectCategories: ["Home"],
      tasks: [{ category: "Personal" }, { category: "Personal" }],
    },
    {
      what: "a default category the user lacks comes back in its own spelling",
      categories: ["Home"],
      suggestions: [{ name: "A", category: "business" }],
      expectCategories: ["Home", "Business"],
      tasks: [{ category: "Business" }],
    },
  ];
  it.each(cases)("$what", ({ categories, suggestions, expectCategories, tasks }) => {
    const out = addSuggestions(categories, suggestions, today, ids);
    expect(out.categories).toEqual(expectCategories);
    expect(out.tasks).toHaveLength(tasks.length);
    out.tasks.forEach((t, i) => {
      expect(t).toMatchObject(tasks[i]);
      expect(t).toMatchObject({
        startDate: today,
        dueTime: "",
        completedDates: [],
        targetCount: null,
        tripId: null,
        eventId: null,
      });
    });
  });

  it("keeps the same category list when nothing is added", () => {
    const categories = ["Health"];
    expect(addSuggestions(categories, [{ name: "A", category: "Health" }], today, ids).categories).toBe(categories);
  });
});
