// One task of a kind's list: its tick or counter on the row's day, its details and its goal bar.
import type { ReactNode } from "react";
import { Check, Minus, Pencil, Trash2 } from "lucide-react";
import type { DateKey } from "../store/dates";
import { isCounted, urgencyColors, type Task, type Urgency } from "../store/tasks";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { listRowDate, minutesOf, rowKcal } from "./kinds";

const colourOf = (u: string): string => urgencyColors[u as Urgency] ?? urgencyColors.Medium;

export interface CategoryTaskRowProps {
  task: Task;
  category: string;
  done: boolean;
  /** The urgency shown: the task's own, or High when it is due soon. */
  urgency: string;
  today: DateKey;
  toggleComplete: (id: string, day: DateKey) => void;
  incrementTaskProgress: (id: string, day: DateKey, delta: number) => void;
  onEdit: (t: Task) => void;
  deleteTask: (id: string) => void;
}

function rowDetails(t: Task, category: string, urgency: string, theme: Theme): ReactNode[] {
  const minutes = minutesOf(t.durationMin);
  const est = category === "Workout" ? rowKcal(t) : null;
  const details: ReactNode[] = [];
  if (category !== "Grocery") {
    details.push(
      <span key="u" style={{ color: colourOf(urgency) }}>
        {urgency}
        {urgency !== t.urgency ? " (due soon)" : ""}
      </span>,
    );
    if (t.frequency !== "One-time") details.push(<span key="f">• {t.frequency}</span>);
    if (t.dueTime) details.push(<span key="d">• by {t.dueTime}</span>);
  }
  if (t.tag)
    details.push(
      <span key="t" style={{ color: theme.accentSoft }}>
        • {t.tag}
      </span>,
    );
  if (category === "Workout" && t.workoutType)
    details.push(
      <span key="w" style={{ color: theme.accentSoft }}>
        • {t.workoutType}
      </span>,
    );
  if (category === "Workout" && est !== null)
    details.push(
      <span key="k">
        • {minutes} min · ~{est} kcal
      </span>,
    );
  if (category === "Study" && minutes !== null) details.push(<span key="s">• {minutes} min</span>);
  return details;
}

export function CategoryTaskRow({
  task: t,
  category,
  done,
  urgency,
  today,
  toggleComplete,
  incrementTaskProgress,
  onEdit,
  deleteTask,
}: CategoryTaskRowProps) {
  const theme = useTheme();
  const day = listRowDate(t, today);
  const counted = isCounted(t);
  const count = Number(t.progress?.[day] ?? 0) || 0;
  const details = rowDetails(t, category, urgency, theme);
  const ticked = done
    ? { background: theme.accent, color: theme.textOnAccent }
    : { border: `1px solid ${withAlpha(theme.text, 0.35)}` };
  return (
    <div data-task={t.name} className="group flex items-center gap-3 py-2">
      {counted ? (
        <button
          type="button"
          aria-label={`Count ${t.name}`}
          onClick={() => incrementTaskProgress(t.id, day, 1)}
          className="w-7 h-7 rounded-full flex items-center justify-center text-[11px] font-mono shrink-0"
          style={ticked}
        >
          {done ? <Check size={12} /> : count}
        </button>
      ) : (
        <button
          type="button"
          aria-label={`${done ? "Undo" : "Complete"} ${t.name}`}
          aria-pressed={done}
          onClick={() => toggleComplete(t.id, day)}
          className="w-6 h-6 rounded-full flex items-center justify-center shrink-0"
          style={ticked}
        >
          {done && <Check size={12} />}
        </button>
      )}
      <div className="flex-1 min-w-0">
        <div className="truncate" style={done ? { textDecoration: "line-through", opacity: 0.4 } : undefined}>
          {t.name}
        </div>
        {details.length > 0 && (
          <div className="flex flex-wrap gap-1 text-[10px] uppercase font-mono tracking-wider">{details}</div>
        )}
        {counted && (t.targetCount ?? 0) > 0 && (
          <div className="flex items-center gap-2 mt-1">
            <div className="h-1 flex-1 rounded-full" style={{ background: withAlpha(theme.text, 0.1) }}>
              <div
                className="h-1 rounded-full"
                style={{
                  width: `${Math.min(100, (count / (t.targetCount as number)) * 100)}%`,
                  background: theme.accent,
                }}
              />
            </div>
            <span className="text-[10px] font-mono">
              {count}/{t.targetCount}
            </span>
            {count > 0 && (
              <button
                type="button"
                aria-label={`Count down ${t.name}`}
                onClick={() => incrementTaskProgress(t.id, day, -1)}
              >
                <Minus size={12} />
              </button>
            )}
          </div>
        )}
      </div>
      <div className="flex items-center gap-2 opacity-0 group-hover:opacity-100 focus-within:opacity-100">
        <button type="button" aria-label={`Edit ${t.name}`} onClick={() => onEdit(t)}>
          <Pencil size={13} />
        </button>
        <button type="button" aria-label={`Delete ${t.name}`} onClick={() => deleteTask(t.id)}>
          <Trash2 size={13} />
        </button>
      </div>
    </div>
  );
}
