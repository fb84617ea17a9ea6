import { useState, type ComponentType, type FormEvent } from "react";
import {
  Bell,
  BellRing,
  CalendarDays,
  Check,
  ChevronLeft,
  ChevronRight,
  Flame,
  Minus,
  Moon,
  Pencil,
  Plus,
  Quote,
  Sparkles,
  Trash2,
  X,
} from "lucide-react";
import type { TodayScreenProps } from "../shell/screens";
import { Chip, ChipChoice, FieldLabel } from "../ui/atoms";
import { fonts } from "../ui/looks";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { addDays, formatLongDate, formatWeekdayDate, timeOfDayGreeting } from "../store/dates";
import { parseTargetCount } from "./operations";
import { drawShareCard, quoteOfTheDay, sortDayTasks } from "./stats";
import { defaultFrequencies, isCompletedOn, isCounted, urgencies, urgencyColors, type Task, type Urgency } from "../store/tasks";
import { useSharedTodayKey } from "./TodayKey";
import { MAX_WHOLE_COUNT } from "../ui/bounds";

export interface ShareCardProps {
  onDismiss: () => void;
}

export interface TodayScreenOwnProps extends TodayScreenProps {
  /** The share card, when that feature is in the build; its place stays empty otherwise. */
  ShareCard?: ComponentType<ShareCardProps>;
  /** Source of the share-card draw (a number in [0, 1)). */
  random?: () => number;
}

const caption = "text-[10px] uppercase tracking-widest font-mono";

function CloseButton({ label, onClick, theme }: { label: string; onClick: () => void; theme: Theme }) {
  return (
    <button type="button" aria-label={label} onClick={onClick} className="shrink-0 opacity-60 hover:opacity-100" style={{ color: theme.text }}>
      <X size={14} />
    </button>
  );
}

export function TodayScreen(props: TodayScreenOwnProps) {
  const {
    name,
    tasksToday,
    tasksTodayReal,
    openTodayCount,
    selfCareOpenToday,
    overdue,
    stats,
    currentStreak,
    bannerDismissed,
    setBannerDismissed,
    nudgeDismissed,
    setNudgeDismissed,
    nudgeText,
    selectedDate,
    setSelectedDate,
    toggleComplete,
    deleteTask,
    updateTask,
    incrementTaskProgress,
    showForm,
    setShowForm,
    form,
    setForm,
    categories,
    newCategoryDraft,
    setNewCategoryDraft,
    showAddCategory,
    setShowAddCategory,
    addCategory,
    addTask,
    notifPermission,
    pushSubscribed,
    toggleNotifications,
    showCelebration,
    setShowCelebration,
    ShareCard,
    random = Math.random,
  } = props;
  const theme = useTheme();
  const today = useSharedTodayKey();

  const [editingTaskId, setEditingTaskId] = useState<string | null>(null);
  const [shareCardDismissed, setShareCardDismissed] = useState(false);
  // Drawn once per visit.
  const [showShareCard] = useState(() => drawShareCard(random));

  const startEditTask = (task: Task) => {
    setForm({
      name: task.name,
      category: task.category,
      urgency: task.urgency,
      frequency: task.frequency,
      startDate: task.startDate,
      dueTime: task.dueTime || "",
      targetCount: task.targetCount ? String(task.targetCount) : "",
    });
    setEditingTaskId(task.id);
    setShowForm(true);
  };

  const cancelTaskForm = () => {
    setEditingTaskId(null);
    setShowForm(false);
  };

  const submitTaskForm = (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (!form.name.trim()) return;
    // A count that is not a positive whole number is refused, as the input's own rules do.
    if (form.targetCount.trim() !== "" && parseTargetCount(form.targetCount) === null) {
      e.currentTarget.reportValidity?.();
      return;
    }
    if (editingTaskId) {
      updateTask(editingTaskId, {
        name: form.name.trim(),
        category: form.category,
        urgency: form.urgency,
        frequency: form.frequency,
        startDate: form.startDate || today,
        dueTime: form.dueTime,
        targetCount: parseTargetCount(form.targetCount),
      });
      setForm((f) => ({ ...f, name: "" }));
      cancelTaskForm();
    } else {
      addTask(e);
    }
  };

  const rows = sortDayTasks(tasksToday, selectedDate);
  const totalToday = tasksTodayReal.length;
  const doneToday = totalToday - openTodayCount;
  const panelBorder = `1px solid ${withAlpha(theme.text, 0.1)}`;
  const dateScheme = theme.light ? "light" : "dark";
  const fieldStyle = {
    background: "transparent",
    border: `1px solid ${withAlpha(theme.text, 0.2)}`,
    color: theme.text,
    colorScheme: dateScheme,
  } as const;

  return (
    <div className="p-6 md:p-10 max-w-3xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <header className="flex items-start justify-between gap-4">
        <div>
          <div className={caption} style={{ color: theme.accentSoft }}>
            {timeOfDayGreeting()}
          </div>
          <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
            {name}'s Vantry
          </h1>
        </div>
        {notifPermission !== "unsupported" && toggleNotifications && (
          <button
            type="button"
            onClick={() => toggleNotifications()}
            title={pushSubscribed ? "Turn off notifications" : "Enable notifications"}
            aria-label={pushSubscribed ? "Turn off notifications" : "Enable notifications"}
            className="w-10 h-10 rounded-full flex items-center justify-center shrink-0"
            style={{
              border: `1px solid ${pushSubscribed ? withAlpha(theme.accent, 0.4) : withAlpha(theme.text, 0.2)}`,
              color: pushSubscribed ? theme.accent : theme.text,
            }}
          >
            {pushSubscribed ? <BellRing size={16} /> : <Bell size={16} />}
          </button>
        )}
      </header>

      <section
        aria-label="Quote of the day"
        className="rounded-sm p-4 flex gap-3 items-start"
        style={{ border: `1px solid ${withAlpha(theme.accent, 0.25)}`, background: withAlpha(theme.accent, 0.06) }}
      >
        <Quote size={16} className="shrink-0 mt-0.5" style={{ color: theme.accent }} />
        <p className="italic text-sm">{quoteOfTheDay(today)}</p>
      </section>

      {showCelebration && (
        <div
          role="status"
          data-banner="celebration"
          className="rounded-sm p-4 flex gap-3 items-start"
          style={{
            background: `linear-gradient(120deg, ${withAlpha(theme.accent, 0.25)}, ${withAlpha(theme.accent, 0.08)})`,
            border: `1px solid ${theme.accent}`,
          }}
        >
          <Sparkles size={16} className="shrink-0 mt-0.5" style={{ color: theme.accent }} />
          <p className="text-sm flex-1">
            Everything's done for today.
            {currentStreak >= 2 ? ` That's ${currentStreak} days running.` : " This is what discipline looks like."}
          </p>
          <CloseButton label="Close celebration" onClick={() => setShowCelebration(false)} theme={theme} />
        </div>
      )}

      {!bannerDismissed && openTodayCount > 0 && (
        <div
          role="status"
          data-banner="open-tasks"
          className="rounded-sm p-4 flex gap-3 items-start"
          style={{ background: theme.panel, border: panelBorder }}
        >
          <Bell size={16} className="shrink-0 mt-0.5" style={{ color: theme.accent }} />
          <p className="text-sm flex-1">
            You have{" "}
            <span style={{ color: theme.accentSoft }}>
              {openTodayCount} task{openTodayCount > 1 ? "s" : ""}
            </span>{" "}
            waiting for you today.
          </p>
          <CloseButton label="Dismiss reminder" onClick={() => setBannerDismissed(true)} theme={theme} />
        </div>
      )}

      {!nudgeDismissed && selfCareOpenToday && (
        <div
          role="status"
          data-banner="nudge"
          className="rounded-sm p-4 flex gap-3 items-start"
          style={{ background: withAlpha(theme.accent, 0.08), border: `1px solid ${withAlpha(theme.accent, 0.3)}` }}
        >
          <Moon size={16} className="shrink-0 mt-0.5" style={{ color: theme.accent }} />
          <p className="text-sm italic flex-1">{nudgeText}</p>
          <CloseButton label="Dismiss nudge" onClick={() => setNudgeDismissed(true)} theme={theme} />
        </div>
      )}

      {ShareCard && showShareCard && !shareCardDismissed && <ShareCard onDismiss={() => setShareCardDismissed(true)} />}

      {overdue.length > 0 && (
        <section aria-label="Left undone this week" className="rounded-sm p-4" style={{ background: theme.panel, border: panelBorder }}>
          <div className={`${caption} mb-2`} style={{ color: theme.accentSoft }}>
            Left undone this week
          </div>
          <ul className="space-y-1 text-sm">
            {overdue.map(({ task, dateKey }) => (
              <li key={`${task.id}:${dateKey}`}>
                {task.name} <span style={{ opacity: 0.5 }}>— {formatWeekdayDate(dateKey)}</span>
              </li>
            ))}
          </ul>
          <p className="text-xs mt-3" style={{ opacity: 0.6 }}>
            Consider lowering the frequency, pairing it with a task you already complete, or moving it earlier in the day.
          </p>
        </section>
      )}

      <div className="grid grid-cols-2 gap-4">
        <section aria-label="This Week's Discipline" className="rounded-sm p-4" style={{ background: theme.panel, border: panelBorder }}>
          <div className={caption} style={{ opacity: 0.6 }}>
            This Week's Discipline
          </div>
          <div className="text-4xl mt-2" style={{ fontFamily: fonts.heading }}>
            {stats.pct}%
          </div>
          <div className="text-xs mt-1" style={{ opacity: 0.6 }}>
            {stats.completed} of {stats.scheduled} tasks completed
          </div>
        </section>
        <section aria-label="Today's tasks done" className="rounded-sm p-4" style={{ background: theme.panel, border: panelBorder }}>
          <div className={`${caption} flex items-center gap-1`} style={{ opacity: 0.6 }}>
            <Flame size={12} style={{ color: theme.accent }} /> Today
          </div>
          <div className="text-4xl mt-2" style={{ fontFamily: fonts.heading }}>
            {doneToday}/{totalToday}
          </div>
          <div className="text-xs mt-1" style={{ opacity: 0.6 }}>
            tasks done today
          </div>
        </section>
      </div>

      <section aria-label="Day" className="rounded-sm" style={{ background: theme.panel, border: panelBorder }}>
        <div className="flex items-center justify-between gap-2 p-4" style={{ borderBottom: panelBorder }}>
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
                day={selectedDate}
                theme={theme}
                onToggle={() => toggleComplete(task.id, selectedDate)}
                onCount={(delta) => incrementTaskProgress(task.id, selectedDate, delta)}
                onEdit={() => startEditTask(task)}
                onDelete={() => deleteTask(task.id)}
              />
            ))}
          </ul>
        )}

        <div className="p-4" style={{ borderTop: panelBorder }}>
          {!showForm ? (
            <button
              type="button"
              onClick={() => setShowForm(true)}
              className="w-full flex items-center justify-center gap-2 py-2 rounded-sm text-[11px] uppercase tracking-widest"
              style={{ border: `1px dashed ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}
            >
              <Plus size={14} /> Add a task
            </button>
          ) : (
            <form aria-label="Task form" onSubmit={submitTaskForm} className="space-y-4">
              <input
                autoFocus
                value={form.name}
                onChange={(e) => {
                  const value = e.target.value;
                  setForm((f) => ({ ...f, name: value }));
                }}
                placeholder="Task name"
                className="w-full rounded-sm px-3 py-2 text-sm outline-none"
                style={fieldStyle}
              />
              <div>
                <FieldLabel>Category</FieldLabel>
                <div className="flex flex-wrap gap-1.5 items-center">
                  {categories.map((c) => (
                    <Chip key={c} active={form.category === c} onClick={() => setForm((f) => ({ ...f, category: c }))}>
                      {c}
                    </Chip>
                  ))}
                  {showAddCategory ? (
                    <span className="flex items-center gap-1">
                      <input
                        autoFocus
                        value={newCategoryDraft}
                        onChange={(e) => setNewCategoryDraft(e.target.value)}
                        onKeyDown={(e) => {
                          if (e.key === "Enter") {
                            e.preventDefault();
                            addCategory();
                          }
                        }}
                        placeholder="Category"
                        className="w-28 rounded-full text-[11px] px-2.5 py-1 outline-none bg-transparent"
                        style={{ border: `1px solid ${theme.accent}`, color: theme.text }}
                      />
                      <button type="button" aria-label="Add category" onClick={() => addCategory()} style={{ color: theme.accent }}>
                        <Check size={13} />
                      </button>
                    </span>
                  ) : (
                    <button
                      type="button"
                      onClick={() => setShowAddCategory(true)}
                      className="rounded-full text-[11px] px-2.5 py-1"
                      style={{ border: `1px dashed ${withAlpha(theme.text, 0.3)}`, opacity: 0.7 }}
                    >
                      + New
                    </button>
                  )}
                </div>
              </div>
              <ChipChoice label="Urgency" options={urgencies} value={form.urgency} onChoose={(u) => setForm((f) => ({ ...f, urgency: u }))} />
              <ChipChoice label="Frequency" options={defaultFrequencies} value={form.frequency} onChoose={(fr) => setForm((f) => ({ ...f, frequency: fr }))} />
              <div className="grid grid-cols-2 gap-3">
                <label className="block">
                  <FieldLabel>{form.frequency === "Daily" ? "Starts" : "Date"}</FieldLabel>
                  <input
                    type="date"
                    value={form.startDate}
                    onChange={(e) => {
                      const value = e.target.value;
                      setForm((f) => ({ ...f, startDate: value }));
                    }}
                    className="w-full rounded-sm px-2 py-1.5 text-sm outline-none"
                    style={fieldStyle}
                  />
                </label>
                <label className="block">
                  <FieldLabel>Due by (optional)</FieldLabel>
                  <input
                    type="time"
                    value={form.dueTime}
                    onChange={(e) => {
                      const value = e.target.value;
                      setForm((f) => ({ ...f, dueTime: value }));
                    }}
                    className="w-full rounded-sm px-2 py-1.5 text-sm outline-none"
                    style={fieldStyle}
                  />
                </label>
              </div>
              <div className="space-y-2">
                <button
                  type="button"
                  role="checkbox"
                  aria-checked={form.targetCount !== ""}
                  onClick={() => setForm((f) => ({ ...f, targetCount: f.targetCount === "" ? "5" : "" }))}
                  className="flex items-center gap-2 text-xs"
                >
                  <span
                    className="w-4 h-4 rounded-sm flex items-center justify-center"
                    style={{
                      border: `1px solid ${form.targetCount !== "" ? theme.accent : withAlpha(theme.text, 0.3)}`,
                      background: form.targetCount !== "" ? theme.accent : "transparent",
                      color: theme.textOnAccent,
                    }}
                  >
                    {form.targetCount !== "" && <Check size={11} />}
                  </span>
                  Make it a quantity goal (e.g. "make 5 sandwiches")
                </button>
                {form.targetCount !== "" && (
                  <input
                    type="number"
                    min={1}
                    max={MAX_WHOLE_COUNT}
                    step={1}
                    value={form.targetCount}
                    onChange={(e) => {
                      const value = e.target.value;
                      setForm((f) => ({ ...f, targetCount: value }));
                    }}
                    placeholder="Target count"
                    className="w-32 rounded-sm px-2 py-1.5 text-sm outline-none"
                    style={fieldStyle}
                  />
                )}
              </div>
              <div className="flex gap-2">
                <button
                  type="submit"
                  className="px-4 py-2 rounded-sm text-[11px] uppercase tracking-widest"
                  style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
                >
                  {editingTaskId ? "Save changes" : "Add to list"}
                </button>
                <button
                  type="button"
                  onClick={cancelTaskForm}
                  className="px-4 py-2 rounded-sm text-[11px] uppercase tracking-widest"
                  style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}
                >
                  Cancel
                </button>
              </div>
            </form>
          )}
        </div>
      </section>
    </div>
  );
}

interface TaskRowProps {
  task: Task;
  day: string;
  theme: Theme;
  onToggle: () => void;
  onCount: (delta: number) => void;
  onEdit: () => void;
  onDelete: () => void;
}

function TaskRow({ task, day, theme, onToggle, onCount, onEdit, onDelete }: TaskRowProps) {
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
      style={{ background: done ? withAlpha(theme.text, 0.03) : "transparent", borderTop: `1px solid ${withAlpha(theme.text, 0.06)}` }}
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
        <div className="text-sm" style={done ? { textDecoration: "line-through", opacity: 0.4 } : undefined}>
          {task.name}
        </div>
        <div className="text-[10px] uppercase tracking-wider font-mono mt-0.5" style={{ opacity: 0.6 }}>
          {task.category} <span style={{ color: urgencyColor }}>• {task.urgency}</span>
          {task.frequency !== "One-time" && <> • {task.frequency}</>}
          {task.dueTime && <> • by {task.dueTime}</>}
        </div>
        {counted && (
          <div className="flex items-center gap-2 mt-1.5">
            <div className="h-1 flex-1 rounded-full overflow-hidden" style={{ background: withAlpha(theme.text, 0.08) }}>
              <div data-testid="progress-bar" className="h-full" style={{ width: `${width}%`, background: theme.accent }} />
            </div>
            <span className="text-[10px] font-mono" style={{ opacity: 0.6 }}>
              {count}/{target}
            </span>
            {count > 0 && (
              <button type="button" aria-label={`Take one from ${task.name}`} onClick={() => onCount(-1)} style={{ opacity: 0.6 }}>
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
