// The day panel: the shown day with its arrows, that day's rows, and the task form below them.
import { CalendarDays, ChevronLeft, ChevronRight, Plus } from "lucide-react";
import { addDays, formatLongDate, type DateKey } from "../store/dates";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { sortDayTasks } from "./stats";
import { TaskForm } from "./TaskForm";
import { TaskRow } from "./TaskRow";
import { panelBorder } from "./todayLooks";
import { useTaskEditor } from "./useTaskEditor";
import { usePlannerState } from "./usePlanner";

function DayNavigator({ today }: { today: DateKey }) {
  const theme = useTheme();
  const { selectedDate, setSelectedDate } = usePlannerState();
  return (
    <div className="flex items-center justify-between gap-2 p-4" style={{ borderBottom: panelBorder(theme) }}>
      <button type="button" aria-label="Previous day" onClick={() => setSelectedDate(addDays(selectedDate, -1))}>
        <ChevronLeft size={16} />
      </button>
      <div className="flex items-center gap-2">
        <CalendarDays size={14} style={{ color: theme.accent }} />
        <span className="text-sm" data-testid="selected-day">
          {formatLongDate(selectedDate)}
        </span>
        {selectedDate !== today && (
          <button
            type="button"
            onClick={() => setSelectedDate(today)}
            className="text-[10px] uppercase tracking-widest rounded-full px-2 py-0.5 ml-1"
            style={{ border: `1px solid ${withAlpha(theme.text, 0.2)}`, fontFamily: fonts.mono }}
          >
            Today
          </button>
        )}
      </div>
      <button type="button" aria-label="Next day" onClick={() => setSelectedDate(addDays(selectedDate, 1))}>
        <ChevronRight size={16} />
      </button>
    </div>
  );
}

export function DayPanel({ today }: { today: DateKey }) {
  const theme = useTheme();
  const p = usePlannerState();
  const editor = useTaskEditor(today);
  const day = p.selectedDate;
  const rows = sortDayTasks(p.tasksToday, day);
  return (
    <section aria-label="Day" className="rounded-sm" style={{ background: theme.panel, border: panelBorder(theme) }}>
      <DayNavigator today={today} />
      {rows.length === 0 ? (
        <p className="p-4 text-sm" style={{ opacity: 0.5 }}>
          Nothing scheduled — add a task below.
        </p>
      ) : (
        <ul aria-label="Tasks of the day">
          {rows.map((task) => (
            <TaskRow
              key={task.id}
              task={task}
              day={day}
              theme={theme}
              onToggle={() => p.toggleComplete(task.id, day)}
              onCount={(delta) => p.incrementTaskProgress(task.id, day, delta)}
              onEdit={() => editor.startEditTask(task)}
              onDelete={() => p.deleteTask(task.id)}
            />
          ))}
        </ul>
      )}
      <div className="p-4" style={{ borderTop: panelBorder(theme) }}>
        {!p.showForm ? (
          <button
            type="button"
            onClick={() => p.setShowForm(true)}
            className="w-full flex items-center justify-center gap-2 py-2 rounded-sm text-[11px] uppercase tracking-widest"
            style={{ border: `1px dashed ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}
          >
            <Plus size={14} /> Add a task
          </button>
        ) : (
          <TaskForm editor={editor} />
        )}
      </div>
    </section>
  );
}
