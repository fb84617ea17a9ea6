// The open trip's or event's tasks, each ticked on its own day, and the form that adds or edits one.
import { Pencil, Plus, Trash2 } from "lucide-react";
import type { DateKey } from "../store/dates";
import { urgencies, urgencyColors, type Task, type Urgency } from "../store/tasks";
import { Chip, FieldLabel } from "../ui/atoms";
import { maxLengths } from "../ui/bounds";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { linkedDay, linkedDone, type Container } from "./containers";
import type { ContainerTaskFormState } from "./useContainerTaskForm";

export interface LinkedTasksProps {
  container: Container;
  /** In their order: open before done, then by urgency. */
  rows: Task[];
  today: DateKey;
  toggleComplete: (id: string, day: DateKey) => void;
  deleteTask: (id: string) => void;
  form: ContainerTaskFormState;
}

export function LinkedTasks({ container, rows, today, toggleComplete, deleteTask, form }: LinkedTasksProps) {
  const theme = useTheme();
  return (
    <section
      aria-label="Linked tasks"
      className="rounded-sm p-4 space-y-2"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      {rows.length === 0 ? (
        <p className="text-sm" style={{ opacity: 0.6 }}>
          Nothing planned yet.
        </p>
      ) : (
        <ul>
          {rows.map((t) => {
            const done = linkedDone(t, today);
            const colour = urgencyColors[t.urgency as Urgency] ?? withAlpha(theme.text, 0.5);
            return (
              <li key={t.id} className="group flex items-center gap-3 py-1.5">
                <button
                  type="button"
                  aria-label={done ? `Mark ${t.name} not done` : `Mark ${t.name} done`}
                  onClick={() => toggleComplete(t.id, linkedDay(t, today))}
                  className="shrink-0 w-5 h-5 rounded-full"
                  style={{
                    border: `1px solid ${done ? theme.accent : withAlpha(theme.text, 0.4)}`,
                    background: done ? theme.accent : "transparent",
                  }}
                />
                <span
                  className="flex-1 min-w-0 truncate text-sm"
                  style={done ? { textDecoration: "line-through", opacity: 0.4 } : undefined}
                >
                  {t.name}
                </span>
                <span className="text-[10px] uppercase tracking-widest font-mono" style={{ color: colour }}>
                  {t.urgency}
                </span>
                <span className="flex gap-2 opacity-0 group-hover:opacity-100 focus-within:opacity-100">
                  <button type="button" aria-label={`Edit ${t.name}`} onClick={() => form.editTask(t)}>
                    <Pencil size={13} />
                  </button>
                  <button type="button" aria-label={`Delete ${t.name}`} onClick={() => deleteTask(t.id)}>
                    <Trash2 size={13} />
                  </button>
                </span>
              </li>
            );
          })}
        </ul>
      )}
      {form.taskFormOpen ? (
        <LinkedTaskForm container={container} form={form} />
      ) : (
        <button
          type="button"
          onClick={form.openTaskForm}
          className="flex items-center gap-1 text-[11px] uppercase tracking-widest pt-2"
          style={{ fontFamily: fonts.mono, color: theme.accent }}
        >
          <Plus size={14} /> Add task
        </button>
      )}
    </section>
  );
}

function LinkedTaskForm({ container, form }: { container: Container; form: ContainerTaskFormState }) {
  const theme = useTheme();
  const { taskForm, setTaskForm } = form;
  return (
    <form aria-label="Task form" onSubmit={(e) => form.submitTaskForm(e, container)} className="space-y-3 pt-2">
      <input
        autoFocus
        value={taskForm.name}
        onChange={(e) => setTaskForm((f) => ({ ...f, name: e.target.value }))}
        maxLength={maxLengths.taskName}
        placeholder="Task name"
        className="w-full rounded-sm px-3 py-2 text-sm bg-transparent outline-none"
        style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text }}
      />
      <div>
        <FieldLabel>Urgency</FieldLabel>
        <div className="flex gap-1.5">
          {urgencies.map((u) => (
            <Chip key={u} active={taskForm.urgency === u} onClick={() => setTaskForm((f) => ({ ...f, urgency: u }))}>
              {u}
            </Chip>
          ))}
        </div>
      </div>
      <div className="flex gap-2">
        <button
          type="submit"
          className="px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]"
          style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
        >
          {form.editingId ? "Save changes" : "Add"}
        </button>
        <button
          type="button"
          onClick={form.closeTaskForm}
          className="px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]"
          style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, fontFamily: fonts.mono }}
        >
          Cancel
        </button>
      </div>
    </form>
  );
}
