// The task form under the day's list, adding a task or editing the one chosen.
import type { ChangeEvent, CSSProperties } from "react";
import { Check } from "lucide-react";
import { defaultFrequencies, urgencies } from "../store/tasks";
import { ChipChoice, FieldLabel } from "../ui/atoms";
import { MAX_WHOLE_COUNT, maxLengths } from "../ui/bounds";
import { fonts } from "../ui/looks";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { CategoryPicker } from "./CategoryPicker";
import type { TaskForm as TaskFormFields } from "./operations";
import type { TaskEditor } from "./useTaskEditor";
import { usePlannerState } from "./usePlanner";

type TextField = "name" | "startDate" | "dueTime" | "targetCount";

/** The form's setter for one text field, fed by its input. */
function useFieldSetter() {
  const { setForm } = usePlannerState();
  return (field: TextField) => (e: ChangeEvent<HTMLInputElement>) => {
    const value = e.target.value;
    setForm((f) => ({ ...f, [field]: value }));
  };
}

function fieldStyle(theme: Theme): CSSProperties {
  return {
    background: "transparent",
    border: `1px solid ${withAlpha(theme.text, 0.2)}`,
    color: theme.text,
    colorScheme: theme.light ? "light" : "dark",
  };
}

function WhenFields({ form }: { form: TaskFormFields }) {
  const theme = useTheme();
  const set = useFieldSetter();
  return (
    <div className="grid grid-cols-2 gap-3">
      <label className="block">
        <FieldLabel>{form.frequency === "Daily" ? "Starts" : "Date"}</FieldLabel>
        <input
          type="date"
          value={form.startDate}
          onChange={set("startDate")}
          className="w-full rounded-sm px-2 py-1.5 text-sm outline-none"
          style={fieldStyle(theme)}
        />
      </label>
      <label className="block">
        <FieldLabel>Due by (optional)</FieldLabel>
        <input
          type="time"
          value={form.dueTime}
          onChange={set("dueTime")}
          className="w-full rounded-sm px-2 py-1.5 text-sm outline-none"
          style={fieldStyle(theme)}
        />
      </label>
    </div>
  );
}

/** A target count makes the task a quantity goal; an empty one makes it plain again. */
function QuantityGoal({ targetCount }: { targetCount: string }) {
  const theme = useTheme();
  const { setForm } = usePlannerState();
  const set = useFieldSetter();
  const on = targetCount !== "";
  return (
    <div className="space-y-2">
      <button
        type="button"
        role="checkbox"
        aria-checked={on}
        onClick={() => setForm((f) => ({ ...f, targetCount: f.targetCount === "" ? "5" : "" }))}
        className="flex items-center gap-2 text-xs"
      >
        <span
          className="w-4 h-4 rounded-sm flex items-center justify-center"
          style={{
            border: `1px solid ${on ? theme.accent : withAlpha(theme.text, 0.3)}`,
            background: on ? theme.accent : "transparent",
            color: theme.textOnAccent,
          }}
        >
          {on && <Check size={11} />}
        </span>
        Make it a quantity goal (e.g. "make 5 sandwiches")
      </button>
      {on && (
        <input
          type="number"
          min={1}
          max={MAX_WHOLE_COUNT}
          step={1}
          value={targetCount}
          onChange={set("targetCount")}
          placeholder="Target count"
          className="w-32 rounded-sm px-2 py-1.5 text-sm outline-none"
          style={fieldStyle(theme)}
        />
      )}
    </div>
  );
}

export function TaskForm({ editor }: { editor: TaskEditor }) {
  const theme = useTheme();
  const { form, setForm } = usePlannerState();
  const set = useFieldSetter();
  const buttonClass = "px-4 py-2 rounded-sm text-[11px] uppercase tracking-widest";
  return (
    <form aria-label="Task form" onSubmit={editor.submitTaskForm} className="space-y-4">
      <input
        autoFocus
        value={form.name}
        onChange={set("name")}
        maxLength={maxLengths.taskName}
        placeholder="Task name"
        className="w-full rounded-sm px-3 py-2 text-sm outline-none"
        style={fieldStyle(theme)}
      />
      <CategoryPicker />
      <ChipChoice
        label="Urgency"
        options={urgencies}
        value={form.urgency}
        onChoose={(u) => setForm((f) => ({ ...f, urgency: u }))}
      />
      <ChipChoice
        label="Frequency"
        options={defaultFrequencies}
        value={form.frequency}
        onChoose={(fr) => setForm((f) => ({ ...f, frequency: fr }))}
      />
      <WhenFields form={form} />
      <QuantityGoal targetCount={form.targetCount} />
      <div className="flex gap-2">
        <button
          type="submit"
          className={buttonClass}
          style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
        >
          {editor.editingTaskId ? "Save changes" : "Add to list"}
        </button>
        <button
          type="button"
          onClick={editor.cancelTaskForm}
          className={buttonClass}
          style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}
        >
          Cancel
        </button>
      </div>
    </form>
  );
}
