export interface FaqEntry {
  q: string;
  a: string;
}

export const faqEntries: FaqEntry[] = [
  {
    q: "How does Today work?",
    a: "Add a task with a category, urgency, and how often it repeats (one-time, daily, weekly, and more inside specialized lists). Check it off when it's done — a streak counter tracks consecutive days, with one forgiven miss per streak so a single off day doesn't reset your progress.",
  },
  {
    q: "What's the difference between Calendar and Today?",
    a: "Today shows just your day. Calendar lays out your whole week or month at once, so you can see what's coming instead of discovering it that morning.",
  },
  {
    q: "What are the specialized Lists for?",
    a: "Ten lists — Workout, Food, Grocery, Medication, Business, Home, Travel, Study, Events, Reading — each behave a little differently from a plain task. Workout tracks estimated weekly calories; Food notices when something's become a habit and offers to make it automatic; Grocery is a real shopping list you clear at checkout; Medication lets you set a daily dose count so multi-dose meds get a progress bar; Travel and Events group tasks under named trips/events with a countdown; Reading tracks books by page count instead of checkboxes.",
  },
  {
    q: "How does Finance work?",
    a: "It's manual entry only, on purpose — no bank linking, no account numbers, nothing connected. Add income and expenses as they happen and see totals and a category breakdown build up over time.",
  },
  {
    q: "What can Groups actually do?",
    a: "Create or join a group (a household, a friend circle, whatever) and share a real invite link with anyone. Your own task list always stays private — the group only ever sees aggregate numbers (completions this week, active today), plus a shared calendar where adding an event notifies everyone else in the group.",
  },
  {
    q: "What does Generate do?",
    a: "Describe your life, goals, or an event you're planning, and it drafts a starter list of tasks using AI. Nothing is added to your real list until you choose to keep a suggestion.",
  },
  {
    q: "How do notifications work?",
    a: "Turn them on from the bell icon on Today. You'll get a daily motivational quote each morning and a Weekly Recap prompt on Sunday evenings, timed to your own timezone (set in Profile) — even if the app isn't open.",
  },
  {
    q: "Can I change my theme?",
    a: "Yes — pick Suede, Cashmere, Leopard, Croc, Oxblood, or Flint. Custom Themes let you pick your own accent color and base, plus an optional background photo.",
  },
];
