// A task kind's figure of the week (Workout's calories, Study's hours) and its suggestions (Food's
// habit to make daily, Grocery's healthy add-ons).
import { BookOpen, Flame, Plus, X, type LucideIcon } from "lucide-react";
import type { CategoryTaskFields } from "../planner/operations";
import type { DateKey } from "../store/dates";
import type { Task } from "../store/tasks";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { foodHabitSuggestion, groceryAddOns, weekKcal, weekStudyHours } from "./kinds";

export interface KindFiguresProps {
  category: string;
  mine: Task[];
  today: DateKey;
  dismissedFoodSuggestions: string[];
  dismissFoodSuggestion: (name: string) => void;
  addCategoryTask: (category: string, fields: CategoryTaskFields) => void;
}

export function KindFigures({
  category,
  mine,
  today,
  dismissedFoodSuggestions,
  dismissFoodSuggestion,
  addCategoryTask,
}: KindFiguresProps) {
  const theme = useTheme();
  const kcal = weekKcal(mine, category, today);
  const studyHours = weekStudyHours(mine, category, today);
  const suggestion = category === "Food" ? foodHabitSuggestion(mine, dismissedFoodSuggestions, today) : null;
  const addOns = groceryAddOns(mine, category, today);
  const suggestionBox = {
    background: withAlpha(theme.accent, 0.08),
    border: `1px solid ${withAlpha(theme.accent, 0.3)}`,
  };
  return (
    <>
      {category === "Workout" && kcal > 0 && (
        <FigureCard icon={Flame} figure={`~${kcal} kcal`} caption="estimated this week" />
      )}
      {category === "Study" && studyHours > 0 && (
        <FigureCard icon={BookOpen} figure={`${studyHours} hrs`} caption="studied this week" />
      )}
      {suggestion && (
        <div className="rounded-sm p-4 flex items-center justify-between gap-3" style={suggestionBox}>
          <p className="text-sm">
            {"You've had "}
            <span style={{ color: theme.accentSoft }}>&ldquo;{suggestion.name}&rdquo;</span> {suggestion.count}
            {" times recently — make it automatic every day?"}
          </p>
          <div className="flex items-center gap-2 shrink-0">
            <button
              type="button"
              className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm"
              style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
              onClick={() => {
                addCategoryTask("Food", {
                  name: suggestion.name,
                  urgency: "Low",
                  frequency: "Daily",
                  startDate: today,
                  dueTime: "",
                });
                dismissFoodSuggestion(suggestion.name);
              }}
            >
              Make it Daily
            </button>
            <button type="button" aria-label="Dismiss" onClick={() => dismissFoodSuggestion(suggestion.name)}>
              <X size={14} />
            </button>
          </div>
        </div>
      )}
      {addOns.length > 0 && (
        <div className="rounded-sm p-4 space-y-2" style={suggestionBox}>
          <p className="text-sm">Healthy add-ons this week:</p>
          <div className="flex flex-wrap gap-2">
            {addOns.map((food) => (
              <button
                key={food}
                type="button"
                onClick={() =>
                  addCategoryTask("Grocery", {
                    name: food,
                    urgency: "Low",
                    frequency: "One-time",
                    startDate: today,
                    dueTime: "",
                  })
                }
                className="flex items-center gap-1 rounded-full px-3 py-1 text-xs"
                style={{ border: `1px solid ${withAlpha(theme.accent, 0.4)}` }}
              >
                <Plus size={12} /> {food}
              </button>
            ))}
          </div>
        </div>
      )}
    </>
  );
}

function FigureCard({ icon: Icon, figure, caption }: { icon: LucideIcon; figure: string; caption: string }) {
  const theme = useTheme();
  return (
    <div
      className="rounded-sm p-4 flex items-center gap-3"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      <Icon size={18} style={{ color: theme.accent }} />
      <span className="text-xl" style={{ fontFamily: fonts.heading }}>
        {figure}
      </span>
      <span className="text-xs" style={{ opacity: 0.5 }}>
        {caption}
      </span>
    </div>
  );
}
