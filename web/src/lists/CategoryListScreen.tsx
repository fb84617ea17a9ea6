// One of the seven task kinds: its tasks with their completion on the row date, the kind's figure or
// suggestion, the add and edit form with the kind's own fields, and the share dialog.
import { useEffect, useState, type FormEvent, type ReactNode } from "react";
import { BookOpen, Check, ChevronLeft, Flame, Minus, Pencil, Plus, Share2, Trash2, X } from "lucide-react";
import { useSharedTodayKey } from "../planner/TodayKey";
import { isCompletedOn, isCounted, urgencies, urgencyColors, type Task, type Urgency } from "../store/tasks";
import type { CategoryListScreenProps } from "../shell/screens";
import { ListShareDialog } from "../sharing/ListShareDialog";
import { Chip, ChipChoice, FieldLabel } from "../ui/atoms";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import {
  effectiveUrgency,
  exerciseTypes,
  foodHabitSuggestion,
  frequenciesFor,
  groceryAddOns,
  listKindOf,
  listRowDate,
  rowKcal,
  minutesOf,
  tagLabels,
  urgencyRank,
  weekKcal,
  weekStudyHours,
  workoutTypes,
} from "./kinds";
import { MAX_WHOLE_COUNT } from "../ui/bounds";

export interface ListTaskForm {
  name: string;
  urgency: string;
  frequency: string;
  startDate: string;
  dueTime: string;
  tag: string;
  workoutType: string;
  exerciseType: string;
  durationMin: string;
  targetCount: string;
}

export const initialListTaskForm = (today: string): ListTaskForm => ({
  name: "",
  urgency: "Medium",
  frequency: "One-time",
  startDate: today,
  dueTime: "",
  tag: "",
  workoutType: "General",
  exerciseType: "Other",
  durationMin: "",
  targetCount: "",
});

const colourOf = (u: string): string => urgencyColors[u as Urgency] ?? urgencyColors.Medium;

export function CategoryListScreen({
  category,
  tasks,
  toggleComplete,
  deleteTask,
  updateTask,
  incrementTaskProgress,
  addCategoryTask,
  onBack,
  ownerName,
}: CategoryListScreenProps) {
  const theme = useTheme();
  const today = useSharedTodayKey();
  const [formOpen, setFormOpen] = useState(false);
  const [shareOpen, setShareOpen] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [dismissedFoodSuggestions, setDismissed] = useState<string[]>([]);
  const [listTaskForm, setForm] = useState<ListTaskForm>(() => initialListTaskForm(today));

  const kind = listKindOf(category);
  const Icon = kind?.icon ?? BookOpen;
  const isGrocery = category === "Grocery";
  const mine = tasks.filter((t) => t.category === category);
  const freqs = frequenciesFor(category);
  const tagLabel = tagLabels[category];
  const kcal = weekKcal(mine, category, today);
  const studyHours = weekStudyHours(mine, category, today);
  const suggestion = category === "Food" ? foodHabitSuggestion(mine, dismissedFoodSuggestions, today) : null;
  const addOns = groceryAddOns(mine, category, today);
  const doneOnRow = (t: Task) => isCompletedOn(t, listRowDate(t, today));
  const checkedCount = isGrocery ? mine.filter(doneOnRow).length : 0;

  // The task being edited left the list: the form adds again.
  useEffect(() => {
    if (editingId && !mine.some((t) => t.id === editingId)) setEditingId(null);
  }, [editingId, mine]);

  const rows = mine
    .map((t, i) => ({ t, i, done: doneOnRow(t), urgency: effectiveUrgency(t, category, today) }))
    .sort((a, b) => Number(a.done) - Number(b.done) || urgencyRank(a.urgency) - urgencyRank(b.urgency) || a.i - b.i);

  const set = (fields: Partial<ListTaskForm>) => setForm((f) => ({ ...f, ...fields }));
  const resetListTaskForm = () => {
    setEditingId(null);
    setForm(initialListTaskForm(today));
    setFormOpen(false);
  };
  const startEditListTask = (t: Task) => {
    setForm({
      name: t.name,
      urgency: t.urgency,
      frequency: t.frequency,
      startDate: t.startDate,
      dueTime: t.dueTime || "",
      tag: t.tag || "",
      workoutType: t.workoutType || "General",
      exerciseType: t.exerciseType || "Other",
      durationMin: t.durationMin === null || t.durationMin === undefined ? "" : String(t.durationMin),
      targetCount: t.targetCount ? String(t.targetCount) : "",
    });
    setEditingId(t.id);
    setFormOpen(true);
  };
  const submitListTask = (e: FormEvent) => {
    e.preventDefault();
    const name = listTaskForm.name.trim();
    if (!name) return;
    if (editingId && mine.some((t) => t.id === editingId)) {
      const target = Number(listTaskForm.targetCount);
      updateTask(editingId, {
        name,
        urgency: listTaskForm.urgency,
        frequency: listTaskForm.frequency,
        startDate: listTaskForm.startDate || today,
        dueTime: listTaskForm.dueTime || "",
        tag: listTaskForm.tag || "",
        workoutType: listTaskForm.workoutType || "",
        exerciseType: listTaskForm.exerciseType || "",
        durationMin: listTaskForm.durationMin || "",
        targetCount: listTaskForm.targetCount.trim() === "" || !Number.isInteger(target) || target <= 0 ? null : target,
      });
    } else {
      addCategoryTask(category, { ...listTaskForm, ...(isGrocery ? { frequency: "One-time", urgency: "Medium", startDate: today } : {}) });
    }
    resetListTaskForm();
  };

  const input = { background: "transparent", border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, colorScheme: theme.light ? "light" : "dark" } as const;
  const button = "px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm";

  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <div className="flex items-center justify-between">
        <button type="button" onClick={onBack} className="flex items-center gap-1 text-[11px] uppercase tracking-widest font-mono" style={{ opacity: 0.5 }}>
          <ChevronLeft size={13} /> All Lists
        </button>
        <button type="button" onClick={() => setShareOpen(true)} className="flex items-center gap-1 text-[11px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          <Share2 size={13} /> Share
        </button>
      </div>
      <header>
        <div className="flex items-center gap-2 text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          <Icon size={16} style={{ color: theme.accent }} /> Specialized List
        </div>
        <h1 className="text-3xl mt-1" style={{ fontFamily: fonts.heading }}>
          {category}
        </h1>
        {kind && (
          <p className="text-sm mt-1" style={{ opacity: 0.6 }}>
            {kind.desc}
          </p>
        )}
      </header>

      {shareOpen && <ListShareDialog listType="category" listKey={category} listName={category} ownerName={ownerName} onClose={() => setShareOpen(false)} />}

      {category === "Workout" && kcal > 0 && (
        <div className="rounded-sm p-4 flex items-center gap-3" style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}>
          <Flame size={18} style={{ color: theme.accent }} />
          <span className="text-xl" style={{ fontFamily: fonts.heading }}>
            ~{kcal} kcal
          </span>
          <span className="text-xs" style={{ opacity: 0.5 }}>
            estimated this week
          </span>
        </div>
      )}
      {category === "Study" && studyHours > 0 && (
        <div className="rounded-sm p-4 flex items-center gap-3" style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}>
          <BookOpen size={18} style={{ color: theme.accent }} />
          <span className="text-xl" style={{ fontFamily: fonts.heading }}>
            {studyHours} hrs
          </span>
          <span className="text-xs" style={{ opacity: 0.5 }}>
            studied this week
          </span>
        </div>
      )}
      {suggestion && (
        <div className="rounded-sm p-4 flex items-center justify-between gap-3" style={{ background: withAlpha(theme.accent, 0.08), border: `1px solid ${withAlpha(theme.accent, 0.3)}` }}>
          <p className="text-sm">
            {"You've had "}
            <span style={{ color: theme.accentSoft }}>&ldquo;{suggestion.name}&rdquo;</span> {suggestion.count}
            {" times recently — make it automatic every day?"}
          </p>
          <div className="flex items-center gap-2 shrink-0">
            <button
              type="button"
              className={button}
              style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
              onClick={() => {
                addCategoryTask("Food", { name: suggestion.name, urgency: "Low", frequency: "Daily", startDate: today, dueTime: "" });
                setDismissed((d) => [...d, suggestion.name.trim().toLowerCase()]);
              }}
            >
              Make it Daily
            </button>
            <button type="button" aria-label="Dismiss" onClick={() => setDismissed((d) => [...d, suggestion.name.trim().toLowerCase()])}>
              <X size={14} />
            </button>
          </div>
        </div>
      )}
      {addOns.length > 0 && (
        <div className="rounded-sm p-4 space-y-2" style={{ background: withAlpha(theme.accent, 0.08), border: `1px solid ${withAlpha(theme.accent, 0.3)}` }}>
          <p className="text-sm">Healthy add-ons this week:</p>
          <div className="flex flex-wrap gap-2">
            {addOns.map((food) => (
              <button
                key={food}
                type="button"
                onClick={() => addCategoryTask("Grocery", { name: food, urgency: "Low", frequency: "One-time", startDate: today, dueTime: "" })}
                className="flex items-center gap-1 rounded-full px-3 py-1 text-xs"
                style={{ border: `1px solid ${withAlpha(theme.accent, 0.4)}` }}
              >
                <Plus size={12} /> {food}
              </button>
            ))}
          </div>
        </div>
      )}

      <div className="rounded-sm p-4 space-y-2" style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}>
        {isGrocery && checkedCount > 0 && (
          <div className="flex items-center justify-between text-xs font-mono">
            <span>{checkedCount} checked off</span>
            <button
              type="button"
              onClick={() => {
                for (const t of mine.filter(doneOnRow)) deleteTask(t.id);
              }}
              className="uppercase tracking-widest"
              style={{ color: theme.accentSoft }}
            >
              Clear checked
            </button>
          </div>
        )}
        {mine.length === 0 && (
          <p className="text-sm" style={{ opacity: 0.5 }}>
            Nothing here yet — add your first {isGrocery ? "item" : `${category.toLowerCase()} task`} below.
          </p>
        )}
        {rows.map(({ t, done, urgency }) => {
          const day = listRowDate(t, today);
          const counted = isCounted(t);
          const count = Number(t.progress?.[day] ?? 0) || 0;
          const est = category === "Workout" ? rowKcal(t) : null;
          const minutes = minutesOf(t.durationMin);
          const details: ReactNode[] = [];
          if (!isGrocery) {
            details.push(
              <span key="u" style={{ color: colourOf(urgency) }}>
                {urgency}
                {urgency !== t.urgency ? " (due soon)" : ""}
              </span>,
            );
            if (t.frequency !== "One-time") details.push(<span key="f">• {t.frequency}</span>);
            if (t.dueTime) details.push(<span key="d">• by {t.dueTime}</span>);
          }
          if (t.tag) details.push(<span key="t" style={{ color: theme.accentSoft }}>• {t.tag}</span>);
          if (category === "Workout" && t.workoutType) details.push(<span key="w" style={{ color: theme.accentSoft }}>• {t.workoutType}</span>);
          if (category === "Workout" && est !== null) details.push(<span key="k">• {minutes} min · ~{est} kcal</span>);
          if (category === "Study" && minutes !== null) details.push(<span key="s">• {minutes} min</span>);
          return (
            <div key={t.id} data-task={t.name} className="group flex items-center gap-3 py-2">
              {counted ? (
                <button
                  type="button"
                  aria-label={`Count ${t.name}`}
                  onClick={() => incrementTaskProgress(t.id, day, 1)}
                  className="w-7 h-7 rounded-full flex items-center justify-center text-[11px] font-mono shrink-0"
                  style={done ? { background: theme.accent, color: theme.textOnAccent } : { border: `1px solid ${withAlpha(theme.text, 0.35)}` }}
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
                  style={done ? { background: theme.accent, color: theme.textOnAccent } : { border: `1px solid ${withAlpha(theme.text, 0.35)}` }}
                >
                  {done && <Check size={12} />}
                </button>
              )}
              <div className="flex-1 min-w-0">
                <div className="truncate" style={done ? { textDecoration: "line-through", opacity: 0.4 } : undefined}>
                  {t.name}
                </div>
                {details.length > 0 && <div className="flex flex-wrap gap-1 text-[10px] uppercase font-mono tracking-wider">{details}</div>}
                {counted && (t.targetCount ?? 0) > 0 && (
                  <div className="flex items-center gap-2 mt-1">
                    <div className="h-1 flex-1 rounded-full" style={{ background: withAlpha(theme.text, 0.1) }}>
                      <div className="h-1 rounded-full" style={{ width: `${Math.min(100, (count / (t.targetCount as number)) * 100)}%`, background: theme.accent }} />
                    </div>
                    <span className="text-[10px] font-mono">
                      {count}/{t.targetCount}
                    </span>
                    {count > 0 && (
                      <button type="button" aria-label={`Count down ${t.name}`} onClick={() => incrementTaskProgress(t.id, day, -1)}>
                        <Minus size={12} />
                      </button>
                    )}
                  </div>
                )}
              </div>
              <div className="flex items-center gap-2 opacity-0 group-hover:opacity-100 focus-within:opacity-100">
                <button type="button" aria-label={`Edit ${t.name}`} onClick={() => startEditListTask(t)}>
                  <Pencil size={13} />
                </button>
                <button type="button" aria-label={`Delete ${t.name}`} onClick={() => deleteTask(t.id)}>
                  <Trash2 size={13} />
                </button>
              </div>
            </div>
          );
        })}

        {formOpen ? (
          <form onSubmit={submitListTask} className="space-y-3 pt-2">
            <input autoFocus placeholder="Task name" aria-label="Task name" value={listTaskForm.name} onChange={(e) => set({ name: e.target.value })} className="w-full px-3 py-2 rounded-sm text-sm" style={input} />
            {category === "Workout" && (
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
                <ChipChoice label="Exercise" options={exerciseTypes} value={listTaskForm.exerciseType} onChoose={(x) => set({ exerciseType: x })} />
                <div>
                  <FieldLabel>Duration (minutes, optional — for calorie estimate)</FieldLabel>
                  <input type="number" min={0} aria-label="Duration" value={listTaskForm.durationMin} onChange={(e) => set({ durationMin: e.target.value })} className="w-32 px-3 py-2 rounded-sm text-sm" style={input} />
                </div>
              </>
            )}
            {category === "Study" && (
              <div>
                <FieldLabel>Session length (minutes, optional)</FieldLabel>
                <input type="number" min={0} aria-label="Session length" value={listTaskForm.durationMin} onChange={(e) => set({ durationMin: e.target.value })} className="w-32 px-3 py-2 rounded-sm text-sm" style={input} />
              </div>
            )}
            {tagLabel && (
              <div>
                <FieldLabel>{tagLabel} (optional)</FieldLabel>
                <input
                  aria-label={tagLabel}
                  placeholder={isGrocery ? "e.g. 2 lbs, or x3" : undefined}
                  value={listTaskForm.tag}
                  onChange={(e) => set({ tag: e.target.value })}
                  className="w-full px-3 py-2 rounded-sm text-sm"
                  style={input}
                />
              </div>
            )}
            {!isGrocery && (
              <>
                <button type="button" onClick={() => set({ targetCount: listTaskForm.targetCount ? "" : "5" })} className="flex items-center gap-2 text-xs">
                  <span className="w-3.5 h-3.5 flex items-center justify-center rounded-sm" style={{ border: `1px solid ${withAlpha(theme.text, 0.4)}` }}>
                    {listTaskForm.targetCount !== "" && <Check size={10} />}
                  </span>
                  {'Make it a quantity goal (e.g. "make 5 sandwiches")'}
                </button>
                {listTaskForm.targetCount !== "" && (
                  <input type="number" min={1} max={MAX_WHOLE_COUNT} step={1} placeholder="Target count" aria-label="Target count" value={listTaskForm.targetCount} onChange={(e) => set({ targetCount: e.target.value })} className="w-32 px-3 py-2 rounded-sm text-sm" style={input} />
                )}
                <ChipChoice label="Urgency" options={urgencies} value={listTaskForm.urgency} onChoose={(u) => set({ urgency: u })} />
                <ChipChoice label="Frequency" options={freqs} value={listTaskForm.frequency} onChoose={(f) => set({ frequency: f })} />
                <div className="flex gap-3">
                  <label className="flex-1">
                    <FieldLabel>{listTaskForm.frequency === "Daily" ? "Starts" : "Date"}</FieldLabel>
                    <input type="date" value={listTaskForm.startDate} onChange={(e) => set({ startDate: e.target.value })} className="w-full px-3 py-2 rounded-sm text-sm" style={input} />
                  </label>
                  <label className="flex-1">
                    <FieldLabel>Due by (optional)</FieldLabel>
                    <input type="time" value={listTaskForm.dueTime} onChange={(e) => set({ dueTime: e.target.value })} className="w-full px-3 py-2 rounded-sm text-sm" style={input} />
                  </label>
                </div>
              </>
            )}
            <div className="flex gap-2">
              <button type="submit" className={button} style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}>
                {editingId ? "Save changes" : "Add to list"}
              </button>
              <button type="button" onClick={resetListTaskForm} className={button} style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}>
                Cancel
              </button>
            </div>
          </form>
        ) : (
          <button type="button" onClick={() => setFormOpen(true)} className="flex items-center gap-2 pt-2 text-[11px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
            <Plus size={14} /> Add to {category}
          </button>
        )}
      </div>
    </div>
  );
}
