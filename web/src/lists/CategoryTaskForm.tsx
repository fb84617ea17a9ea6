// The add and edit form of a task kind's list, with the kind's own fields: Workout's type, exercise
// and duration, Study's session length, the kind's tag, and (except for Grocery) goal and schedule.
import { Check } from "lucide-react";
import { urgencies } from "../store/tasks";
import { Chip, ChipChoice, FieldLabel } from "../ui/atoms";
import { MAX_WHOLE_COUNT, maxLengths } from "../ui/bounds";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { exerciseTypes, frequenciesFor, tagLabels, workoutTypes } from "./kinds";
import type { ListTaskFormState } from "./useListTaskForm";

type FieldStyle = { background: string; border: string; color: string; colorScheme: "light" | "dark" };

interface FieldsProps {
  form: ListTaskFormState;
  input: FieldStyle;
}

export function CategoryTaskForm({ category, form }: { category: string; form: ListTaskFormState }) {
  const theme = useTheme();
  const { listTaskForm, set } = form;
  const isGrocery = category === "Grocery";
  const tagLabel = tagLabels[category];
  const input: FieldStyle = {
    background: "transparent",
    border: `1px solid ${withAlpha(theme.text, 0.25)}`,
    color: theme.text,
    colorScheme: theme.light ? "light" : "dark",
  };
  const button = "px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm";
  return (
    <form onSubmit={form.submitListTask} className="space-y-3 pt-2">
      <input
        autoFocus
        placeholder="Task name"
        aria-label="Task name"
        maxLength={maxLengths.taskName}
        value={listTaskForm.name}
        onChange={(e) => set({ name: e.target.value })}
        className="w-full px-3 py-2 rounded-sm text-sm"
        style={input}
      />
      {category === "Workout" && <WorkoutFields form={form} input={input} />}
      {category === "Study" && (
        <div>
          <FieldLabel>Session length (minutes, optional)</FieldLabel>
          <input
            type="number"
            min={0}
            aria-label="Session length"
            value={listTaskForm.durationMin}
            onChange={(e) => set({ durationMin: e.target.value })}
            className="w-32 px-3 py-2 rounded-sm text-sm"
            style={input}
          />
        </div>
      )}
      {tagLabel && (
        <div>
          <FieldLabel>{tagLabel} (optional)</FieldLabel>
          <input
            aria-label={tagLabel}
            placeholder={isGrocery ? "e.g. 2 lbs, or x3" : undefined}
            value={listTaskForm.tag}
            maxLength={maxLengths.taskTag}
            onChange={(e) => set({ tag: e.target.value })}
            className="w-full px-3 py-2 rounded-sm text-sm"
            style={input}
          />
        </div>
      )}
      {!isGrocery && <GoalAndScheduleFields category={category} form={form} input={input} />}
      <div className="flex gap-2">
        <button
          type="submit"
          className={button}
          style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
        >
          {form.editingId ? "Save changes" : "Add to list"}
        </button>
        <button
          type="button"
          onClick={form.resetListTaskForm}
          className={button}
          style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}
        >
          Cancel
        </button>
      </div>
    </form>
  );
}

function WorkoutFields({ form: { listTaskForm, set }, input }: FieldsProps) {
  const theme = useTheme();
  return (
    <>
      <div>
        <FieldLabel>Type</FieldLabel>
        <div className="flex flex-wrap gap-1.5">
          {workoutTypes.map((w) => (
            <Chip key={w} active={listTaskForm.workoutType === w} onClick={() => set({ workoutType: w })}>
              {w}
            </Chip>
          ))}
        </div>
        {listTaskForm.workoutType === "High-Intensity" && listTaskForm.frequency === "Daily" && (
          <p className="text-xs mt-2" style={{ color: theme.accentSoft }}>
            {"High-intensity most days can be a lot — "}
            <button type="button" className="underline" onClick={() => set({ frequency: "Every Other Day" })}>
              switch to Every Other Day?
            </button>
          </p>
        )}
      </div>
      <ChipChoice
        label="Exercise"
        options={exerciseTypes}
        value={listTaskForm.exerciseType}
        onChoose={(x) => set({ exerciseType: x })}
      />
      <div>
        <FieldLabel>Duration (minutes, optional — for calorie estimate)</FieldLabel>
        <input
          type="number"
          min={0}
          aria-label="Duration"
          value={listTaskForm.durationMin}
          onChange={(e) => set({ durationMin: e.target.value })}
          className="w-32 px-3 py-2 rounded-sm text-sm"
          style={input}
        />
      </div>
    </>
  );
}

function GoalAndScheduleFields({ category, form: { listTaskForm, set }, input }: FieldsProps & { category: string }) {
  const theme = useTheme();
  return (
    <>
      <button
        type="button"
        onClick={() => set({ targetCount: listTaskForm.targetCount ? "" : "5" })}
        className="flex items-center gap-2 text-xs"
      >
        <span
          className="w-3.5 h-3.5 flex items-center justify-center rounded-sm"
          style={{ border: `1px solid ${withAlpha(theme.text, 0.4)}` }}
        >
          {listTaskForm.targetCount !== "" && <Check size={10} />}
        </span>
        {'Make it a quantity goal (e.g. "make 5 sandwiches")'}
      </button>
      {listTaskForm.targetCount !== "" && (
        <input
          type="number"
          min={1}
          max={MAX_WHOLE_COUNT}
          step={1}
          placeholder="Target count"
          aria-label="Target count"
          value={listTaskForm.targetCount}
          onChange={(e) => set({ targetCount: e.target.value })}
          className="w-32 px-3 py-2 rounded-sm text-sm"
          style={input}
        />
      )}
      <ChipChoice
        label="Urgency"
        options={urgencies}
        value={listTaskForm.urgency}
        onChoose={(u) => set({ urgency: u })}
      />
      <ChipChoice
        label="Frequency"
        options={frequenciesFor(category)}
        value={listTaskForm.frequency}
        onChoose={(f) => set({ frequency: f })}
      />
      <div className="flex gap-3">
        <label className="flex-1">
          <FieldLabel>{listTaskForm.frequency === "Daily" ? "Starts" : "Date"}</FieldLabel>
          <input
            type="date"
            value={listTaskForm.startDate}
            onChange={(e) => set({ startDate: e.target.value })}
            className="w-full px-3 py-2 rounded-sm text-sm"
            style={input}
          />
        </label>
        <label className="flex-1">
          <FieldLabel>Due by (optional)</FieldLabel>
          <input
            type="time"
            value={listTaskForm.dueTime}
            onChange={(e) => set({ dueTime: e.target.value })}
            className="w-full px-3 py-2 rounded-sm text-sm"
            style={input}
          />
        </label>
      </div>
    </>
  );
}
