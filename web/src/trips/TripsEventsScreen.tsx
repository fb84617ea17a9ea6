// The screen of the Travel and Events lists: the containers (trips or events) with a create form,
// and one container's detail with its linked tasks and, for events, a generated checklist.
import { useRef, useState, type FormEvent } from "react";
import { ChevronLeft, LoaderCircle, PartyPopper, Pencil, Plane, Plus, Share2, Sparkles, Trash2 } from "lucide-react";
import type { Suggestion } from "../ai/suggestions";
import { useSharedTodayKey } from "../planner/TodayKey";
import { urgencies, urgencyColors, type Task, type Urgency } from "../store/tasks";
import type { TripsEventsScreenProps } from "../shell/screens";
import { Chip, FieldLabel } from "../ui/atoms";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { objectKey } from "../ui/objectKey";
import { useTheme } from "../ui/ThemeContext";
import {
  dayDistance,
  detailCountdown,
  linkedDay,
  linkedDone,
  linkedTasks,
  listCountdown,
  modeInfo,
  shortDateOf,
  sortContainers,
  type Container,
} from "./containers";
import { ContainerShareDialog } from "./shareControl";
import { maxLengths } from "../ui/bounds";

export const CHECKLIST_FALLBACK_ERROR = "Couldn't generate a checklist just now — try rephrasing, or add tasks manually.";
const AI_ERROR_COLOUR = "#E9B89A";

interface ContainerTaskForm {
  name: string;
  urgency: string;
  frequency: string;
  startDate: string;
  dueTime: string;
}

const freshTaskForm = (today: string): ContainerTaskForm => ({ name: "", urgency: "Medium", frequency: "One-time", startDate: today, dueTime: "" });

export function TripsEventsScreen({
  mode,
  tasks,
  toggleComplete,
  deleteTask,
  updateTask,
  addCategoryTask,
  containers,
  addContainer,
  onBack,
  callGenerate,
  ownerName,
}: TripsEventsScreenProps) {
  const theme = useTheme();
  const today = useSharedTodayKey();
  const info = modeInfo[mode];
  const Icon = mode === "trip" ? Plane : PartyPopper;
  const border = `1px solid ${withAlpha(theme.text, 0.1)}`;

  const [draftName, setDraftName] = useState("");
  const [draftDate, setDraftDate] = useState(today);
  const [openContainerId, setOpenContainerId] = useState<string | null>(null);
  const [shareOpen, setShareOpen] = useState(false);
  const [taskFormOpen, setTaskFormOpen] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [taskForm, setTaskForm] = useState<ContainerTaskForm>(() => freshTaskForm(today));
  const [checklistPrompt, setChecklistPrompt] = useState("");
  const [busy, setBusy] = useState(false);
  const [checklistMessage, setChecklistMessage] = useState("");
  const [checklistSuggestions, setChecklistSuggestionsState] = useState<Suggestion[]>([]);
  // The list as the last change left it, so that a double click adds one item.
  const suggestionsNow = useRef<Suggestion[]>([]);
  const setChecklistSuggestions = (next: Suggestion[]) => {
    suggestionsNow.current = next;
    setChecklistSuggestionsState(next);
  };
  // The container the checklist belongs to, and the number of its newest request: a reply for
  // anything else is dropped.
  const checklistFor = useRef<string | null>(null);
  const request = useRef(0);

  const list = sortContainers(containers as Container[]);
  const open = openContainerId ? (containers as Container[]).find((c) => c.id === openContainerId) : undefined;

  const openContainer = (id: string) => {
    if (checklistFor.current !== id) {
      checklistFor.current = id;
      request.current += 1;
      setBusy(false);
      setChecklistMessage("");
      setChecklistSuggestions([]);
    }
    setOpenContainerId(id);
  };

  const createContainer = (e: FormEvent) => {
    e.preventDefault();
    if (!draftName.trim()) return;
    const id = addContainer(draftName, draftDate);
    setDraftName("");
    setDraftDate(today);
    if (id) openContainer(id);
  };

  const closeTaskForm = () => {
    setEditingId(null);
    setTaskForm(freshTaskForm(today));
    setTaskFormOpen(false);
  };

  const editTask = (t: Task) => {
    setTaskForm({ name: t.name, urgency: t.urgency, frequency: t.frequency, startDate: t.startDate, dueTime: t.dueTime ?? "" });
    setEditingId(t.id);
    setTaskFormOpen(true);
  };

  const submitTaskForm = (e: FormEvent) => {
    e.preventDefault();
    if (!taskForm.name.trim() || !open) return;
    if (editingId) {
      updateTask(editingId, {
        name: taskForm.name.trim(),
        urgency: taskForm.urgency,
        frequency: taskForm.frequency,
        startDate: taskForm.startDate || today,
        dueTime: taskForm.dueTime,
      });
    } else {
      addCategoryTask(info.kind, { ...taskForm, [info.link]: open.id });
    }
    closeTaskForm();
  };

  const generateChecklist = async () => {
    if (!checklistPrompt.trim() || !open || mode !== "event") return;
    const forId = open.id;
    checklistFor.current = forId;
    const number = ++request.current;
    const current = () => request.current === number && checklistFor.current === forId;
    setBusy(true);
    setChecklistMessage("");
    setChecklistSuggestions([]);
    try {
      const suggestions = await callGenerate("checklist", checklistPrompt, open.name);
      if (current()) setChecklistSuggestions(Array.isArray(suggestions) ? suggestions : []);
    } catch (error) {
      if (current()) setChecklistMessage((error instanceof Error ? error.message : "") || CHECKLIST_FALLBACK_ERROR);
    } finally {
      if (current()) setBusy(false);
    }
  };

  const addChecklistItem = (s: Suggestion) => {
    if (!open || checklistFor.current !== open.id) return;
    if (!suggestionsNow.current.includes(s)) return;
    const urgency = (urgencies as readonly string[]).includes(s.urgency ?? "") ? (s.urgency as string) : "Medium";
    addCategoryTask("Events", { name: s.name, urgency, frequency: "One-time", startDate: today, dueTime: "", eventId: open.id });
    setChecklistSuggestions(suggestionsNow.current.filter((x) => x !== s));
  };

  const backButton = (label: string, onClick: () => void) => (
    <button type="button" onClick={onClick} className="flex items-center gap-1 text-[11px] uppercase tracking-widest" style={{ fontFamily: fonts.mono, opacity: 0.7 }}>
      <ChevronLeft size={14} /> {label}
    </button>
  );

  if (!open) {
    return (
      <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
        {backButton("All Lists", onBack)}
        <header>
          <div className="flex items-center gap-1.5 text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
            <Icon size={16} style={{ color: theme.accent }} />
            Specialized List
          </div>
          <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
            {info.kind}
          </h1>
        </header>
        {list.length === 0 ? (
          <p className="text-sm" style={{ opacity: 0.6 }}>
            No {info.kind.toLowerCase()} yet — create your first {info.singular.toLowerCase()} below.
          </p>
        ) : (
          <ul className="space-y-2" aria-label={info.kind}>
            {list.map((c) => (
              <li key={c.id}>
                <button
                  type="button"
                  onClick={() => openContainer(c.id)}
                  className="w-full flex items-center justify-between rounded-sm px-4 py-3 text-left"
                  style={{ background: theme.panel, border }}
                >
                  <span>
                    <span className="block text-lg" style={{ fontFamily: fonts.heading }}>
                      {c.name}
                    </span>
                    <span className="block text-[10px] uppercase tracking-widest font-mono" style={{ opacity: 0.5 }}>
                      {shortDateOf(c)}
                    </span>
                  </span>
                  <span className="text-[11px] font-mono" style={{ color: theme.accentSoft }}>
                    {listCountdown(dayDistance(c, today))}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
        <form aria-label={`New ${info.singular}`} onSubmit={createContainer} className="rounded-sm p-4 space-y-3" style={{ background: theme.panel, border }}>
          <FieldLabel>New {info.singular}</FieldLabel>
          <input
            value={draftName}
            maxLength={maxLengths.listName}
            onChange={(e) => setDraftName(e.target.value)}
            placeholder={info.placeholder}
            className="w-full rounded-sm px-3 py-2 text-sm bg-transparent outline-none"
            style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text }}
          />
          <input
            type="date"
            aria-label="Date"
            value={draftDate}
            onChange={(e) => setDraftDate(e.target.value)}
            className="rounded-sm px-3 py-2 text-sm bg-transparent outline-none"
            style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, colorScheme: theme.light ? "light" : "dark" }}
          />
          <div>
            <button type="submit" className="px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]" style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}>
              Create {info.singular}
            </button>
          </div>
        </form>
      </div>
    );
  }

  const rows = linkedTasks(tasks, mode, open.id, today);
  const shortDate = shortDateOf(open);
  const countdown = detailCountdown(dayDistance(open, today));
  const ShareDialog = ContainerShareDialog;

  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <div className="flex items-center justify-between">
        {backButton(`All ${info.kind}`, () => setOpenContainerId(null))}
        {ShareDialog && (
          <button type="button" onClick={() => setShareOpen(true)} className="flex items-center gap-1 text-[11px] uppercase tracking-widest" style={{ fontFamily: fonts.mono, color: theme.accent }}>
            <Share2 size={14} /> Share
          </button>
        )}
      </div>
      <header>
        <div className="flex items-center gap-1.5 text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          <Icon size={16} style={{ color: theme.accent }} />
          {info.singular}
        </div>
        <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
          {open.name}
        </h1>
        {(shortDate || countdown) && (
          <p data-testid="container-when" className="text-sm mt-1" style={{ opacity: 0.7 }}>
            {shortDate} · {countdown}
          </p>
        )}
      </header>
      {ShareDialog && shareOpen && (
        <ShareDialog listType={mode} listKey={open.id} listName={open.name} ownerName={ownerName} onClose={() => setShareOpen(false)} />
      )}
      {mode === "event" && (
        <section
          aria-label="Generate a Checklist"
          className="rounded-sm p-4 space-y-3"
          style={{ border: `1px solid ${withAlpha(theme.accent, 0.3)}`, background: withAlpha(theme.accent, 0.06) }}
        >
          <div className="flex items-center gap-1.5 text-sm">
            <Sparkles size={14} style={{ color: theme.accent }} />
            Generate a Checklist
          </div>
          <textarea
            aria-label="Describe the event"
            rows={2}
            value={checklistPrompt}
            onChange={(e) => setChecklistPrompt(e.target.value)}
            placeholder="e.g. a backyard 40th birthday party for 30 people, casual, evening"
            className="w-full resize-none rounded-sm p-2 text-sm bg-transparent outline-none"
            style={{ border: `1px solid ${withAlpha(theme.text, 0.2)}`, color: theme.text }}
          />
          <button
            type="button"
            disabled={busy || !checklistPrompt.trim()}
            onClick={() => void generateChecklist()}
            className="inline-flex items-center gap-2 px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]"
            style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono, opacity: busy || !checklistPrompt.trim() ? 0.4 : 1 }}
          >
            {busy ? <LoaderCircle size={14} className="animate-spin" /> : <Sparkles size={14} />}
            {busy ? "Thinking" : "Generate"}
          </button>
          {checklistMessage && (
            <p role="alert" className="text-xs" style={{ color: AI_ERROR_COLOUR }}>
              {checklistMessage}
            </p>
          )}
          {checklistSuggestions.length > 0 && (
            <ul aria-label="Checklist suggestions" className="space-y-1">
              {checklistSuggestions.map((s) => (
                <li key={objectKey(s)} className="flex items-center justify-between gap-2 text-sm">
                  <span className="truncate">{typeof s.name === "string" ? s.name : ""}</span>
                  <button type="button" aria-label={`Add ${s.name}`} onClick={() => addChecklistItem(s)} style={{ color: theme.accent }}>
                    <Plus size={16} />
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
      <section aria-label="Linked tasks" className="rounded-sm p-4 space-y-2" style={{ background: theme.panel, border }}>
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
                    style={{ border: `1px solid ${done ? theme.accent : withAlpha(theme.text, 0.4)}`, background: done ? theme.accent : "transparent" }}
                  />
                  <span className="flex-1 min-w-0 truncate text-sm" style={done ? { textDecoration: "line-through", opacity: 0.4 } : undefined}>
                    {t.name}
                  </span>
                  <span className="text-[10px] uppercase tracking-widest font-mono" style={{ color: colour }}>
                    {t.urgency}
                  </span>
                  <span className="flex gap-2 opacity-0 group-hover:opacity-100 focus-within:opacity-100">
                    <button type="button" aria-label={`Edit ${t.name}`} onClick={() => editTask(t)}>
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
        {taskFormOpen ? (
          <form aria-label="Task form" onSubmit={submitTaskForm} className="space-y-3 pt-2">
            <input
              autoFocus
              value={taskForm.name}
              onChange={(e) => setTaskForm((f) => ({ ...f, name: e.target.value }))}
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
              <button type="submit" className="px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]" style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}>
                {editingId ? "Save changes" : "Add"}
              </button>
              <button
                type="button"
                onClick={closeTaskForm}
                className="px-4 py-2 rounded-sm uppercase tracking-widest text-[11px]"
                style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, fontFamily: fonts.mono }}
              >
                Cancel
              </button>
            </div>
          </form>
        ) : (
          <button type="button" onClick={() => setTaskFormOpen(true)} className="flex items-center gap-1 text-[11px] uppercase tracking-widest pt-2" style={{ fontFamily: fonts.mono, color: theme.accent }}>
            <Plus size={14} /> Add task
          </button>
        )}
      </section>
    </div>
  );
}
