// One row of the day's list: its check (or counter), name, details, progress and actions.
import { Check, Minus, Pencil, Trash2 } from "lucide-react";
import type { DateKey } from "../store/dates";
import { isCompletedOn, isCounted, urgencyColors, type Task, type Urgency } from "../store/tasks";
import { fonts } from "../ui/looks";
import { withAlpha, type Theme } from "../ui/theme";

export interface TaskRowProps {
  task: Task;
  day: DateKey;
  theme: Theme;
  onToggle: () => void;
  onCount: (delta: number) => void;
  onEdit: () => void;
  onDelete: () => void;
}

export function TaskRow({ task, day, theme, onToggle, onCount, onEdit, onDelete }: TaskRowProps) {
  const done = isCompletedOn(task, day);
  const counted = isCounted(task);
  const target = task.targetCount ?? 0;
  const count = counted ? (task.progress?.[day] ?? 0) : 0;
  const width = counted ? Math.min(100, (count / target) * 100) : 0;
  const filled = done
    ? { background: theme.accent, border: `1px solid ${theme.accent}`, color: theme.textOnAccent }
    : { background: "transparent", border: `1px solid ${withAlpha(theme.text, 0.35)}`, color: theme.text };
  const urgencyColor = urgencyColors[task.urgency as Urgency];

  return (
    <li
      data-done={done ? "" : undefined}
      className="group flex items-start gap-3 px-4 py-3"
      style={{
        background: done ? withAlpha(theme.text, 0.03) : "transparent",
        borderTop: `1px solid ${withAlpha(theme.text, 0.06)}`,
      }}
    >
      {counted ? (
        <button
          type="button"
          aria-label={`Add one to ${task.name}`}
          onClick={() => onCount(1)}
          className="w-7 h-7 rounded-full flex items-center justify-center text-[11px] shrink-0"
          style={{ ...filled, fontFamily: fonts.mono }}
        >
          {done ? <Check size={13} /> : count}
        </button>
      ) : (
        <button
          type="button"
          aria-label={done ? `Mark ${task.name} not done` : `Mark ${task.name} done`}
          aria-pressed={done}
          onClick={onToggle}
          className="w-5 h-5 rounded-full flex items-center justify-center shrink-0 mt-0.5"
          style={filled}
        >
          {done && <Check size={11} />}
        </button>
      )}
      <div className="flex-1 min-w-0">
        <div
          className="text-sm truncate"
          title={task.name}
          style={done ? { textDecoration: "line-through", opacity: 0.4 } : undefined}
        >
          {task.name}
        </div>
        <div className="text-[10px] uppercase tracking-wider font-mono mt-0.5" style={{ opacity: 0.6 }}>
          {task.category} <span style={{ color: urgencyColor }}>• {task.urgency}</span>
          {task.frequency !== "One-time" && <> • {task.frequency}</>}
          {task.dueTime && <> • by {task.dueTime}</>}
        </div>
        {counted && (
          <div className="flex items-center gap-2 mt-1.5">
            <div
              className="h-1 flex-1 rounded-full overflow-hidden"
              style={{ background: withAlpha(theme.text, 0.08) }}
            >
              <div
                data-testid="progress-bar"
                className="h-full"
                style={{ width: `${width}%`, background: theme.accent }}
              />
            </div>
            <span className="text-[10px] font-mono" style={{ opacity: 0.6 }}>
              {count}/{target}
            </span>
            {count > 0 && (
              <button
                type="button"
                aria-label={`Take one from ${task.name}`}
                onClick={() => onCount(-1)}
                style={{ opacity: 0.6 }}
              >
                <Minus size={12} />
              </button>
            )}
          </div>
        )}
      </div>
      <div className="flex gap-2 opacity-0 group-hover:opacity-100 focus-within:opacity-100 transition-opacity">
        <button type="button" aria-label={`Edit ${task.name}`} onClick={onEdit} style={{ opacity: 0.6 }}>
          <Pencil size={13} />
        </button>
        <button type="button" aria-label={`Delete ${task.name}`} onClick={onDelete} style={{ opacity: 0.6 }}>
          <Trash2 size={13} />
        </button>
      </div>
    </li>
  );
}
