// A list that belongs to another user: shared with the viewer, or a friend's public list. It reads the
// owner's tasks of the list through the viewer's own row rules, reloads on every change of the owner's
// tasks, and closes when the share itself goes.
import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { Check, ChevronLeft, Globe, Plus, Trash2, Users } from "lucide-react";
import { isCompletedOn, type Task } from "../store/tasks";
import { useSharedTodayKey } from "../planner/TodayKey";
import { useAuth } from "../session/AuthContext";
import { backendClient } from "../backend/backendClient";
import type { SharedListScreenProps } from "../shell/screens";
import { useChangeFeed } from "../store/changeFeed";
import { PAGE_SIZE, readAllPages } from "../store/firstLoad";
import { rowToTask } from "../store/mappers";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { feedClient, useAccessToken, useLoadCounter } from "../backend/feed";
import { maxLengths } from "../ui/bounds";

export function referenceDateOf(task: Pick<Task, "frequency" | "startDate">, today: string): string {
  return task.frequency === "One-time" ? task.startDate : today;
}

/** The task with `day` done or open as `done` asks, as the backend's procedure sets it. */
export function toggledItem(task: Task, day: string, viewer: string, done: boolean): Task {
  const had = task.completedDates.includes(day);
  if (had === done) return task;
  const completedBy = { ...task.completedBy };
  if (done) completedBy[day] = viewer;
  else delete completedBy[day];
  return { ...task, completedDates: done ? [...task.completedDates, day] : task.completedDates.filter((d) => d !== day), completedBy };
}

/** A stored row's id taken again: the insert it answers was stored by an earlier press. */
const isDuplicate = (error: unknown) => (error as { code?: unknown } | null)?.code === "23505";

export function SharedListScreen({ share, onBack, onLeave }: SharedListScreenProps) {
  const theme = useTheme();
  const today = useSharedTodayKey();
  const viewer = useAuth()?.user?.id ?? "";
  const canEdit = share.permission === "edit";
  const isPublic = share.permission === "public";
  const [items, setItems] = useState<Task[]>([]);
  const [participantNames, setParticipantNames] = useState<Record<string, string>>({});
  const [loading, setLoading] = useState(true);
  const [formOpen, setFormOpen] = useState(false);
  const [itemDraft, setItemDraft] = useState({ name: "", urgency: "Medium" });
  const loads = useLoadCounter();
  // The add whose answer was lost or refused: a press of Add with the same text sends the same row again.
  const pendingAdd = useRef<{ name: string; urgency: string; id: string } | null>(null);
  const { owner_id: owner, list_type: type, list_key: key } = share;

  const loadSharedItems = useCallback(async () => {
    const n = loads.next();
    const column = type === "category" ? "category" : type === "trip" ? "trip_id" : "event_id";
    try {
      const read = await readAllPages(
        (from, to) =>
          backendClient
            .from("tasks")
            .select("*")
            .eq("user_id", owner)
            .eq(column, key)
            .order("created_at", { ascending: true })
            .order("id", { ascending: true })
            .range(from, to),
        PAGE_SIZE,
        "tasks",
      );
      if (!loads.isLatest(n)) return;
      if (!read.ok) console.error("load shared list failed:", read.error);
      else setItems(read.rows.map(rowToTask));
    } catch (error) {
      if (loads.isLatest(n)) console.error("load shared list failed:", error);
    }
    if (loads.isLatest(n)) setLoading(false);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the counter is stable
  }, [owner, type, key]);

  useEffect(() => {
    void loadSharedItems();
  }, [loadSharedItems]);

  useEffect(() => {
    if (isPublic) return;
    let current = true;
    Promise.resolve(backendClient.rpc("list_participant_names", { p_owner: owner, p_type: type, p_key: key })).then(
      ({ data }) => {
        if (!current) return;
        const names: Record<string, string> = {};
        if (Array.isArray(data)) for (const row of data as { user_id: string; name: string }[]) names[row.user_id] = row.name;
        setParticipantNames(names);
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [owner, type, key, isPublic]);

  const token = useAccessToken(viewer);
  useChangeFeed(feedClient, {
    enabled: !!owner,
    token,
    table: "tasks",
    filter: `user_id=eq.${owner}`,
    onChange: () => void loadSharedItems(),
    onJoin: () => void loadSharedItems(),
  });
  // The owner removed the viewer, or a block ended the share: the view closes.
  useChangeFeed(feedClient, {
    enabled: !isPublic && !!share.id,
    token,
    table: "list_shares",
    filter: `id=eq.${share.id}`,
    onChange: (event) => {
      if (event.eventType === "DELETE") onBack();
    },
  });

  // `done` is what the user sees the circle change to; the backend sets exactly that, so a tick made on a
  // view that is behind cannot undo one it did not show.
  const toggleSharedItem = async (taskId: string, day: string, done: boolean) => {
    loads.tickStarted();
    setItems((list) => list.map((t) => (t.id === taskId ? toggledItem(t, day, viewer, done) : t)));
    try {
      const { error } = await backendClient.rpc("toggle_shared_task_complete", { p_task_id: taskId, p_date: day, p_done: done });
      if (error) console.error("toggle shared task failed:", error);
    } catch (error) {
      console.error("toggle shared task failed:", error);
    }
    // Loads answered meanwhile were dropped: the stored state is read once the last tick is in.
    if (loads.tickAnswered()) void loadSharedItems();
  };

  const addSharedItem = async (e: FormEvent) => {
    e.preventDefault();
    const name = itemDraft.name.trim();
    if (!name || !canEdit) return;
    const urgency = itemDraft.urgency;
    // Only the same item again is the same insert: a changed urgency is a new one.
    const retry = pendingAdd.current?.name === name && pendingAdd.current.urgency === urgency;
    const id = retry && pendingAdd.current ? pendingAdd.current.id : crypto.randomUUID();
    pendingAdd.current = { name, urgency, id };
    try {
      const { error } = await backendClient.from("tasks").insert({
        id,
        user_id: owner,
        name,
        category: type === "category" ? key : "Personal",
        urgency: itemDraft.urgency,
        frequency: "One-time",
        start_date: today,
        due_time: null,
        completed_dates: [],
        trip_id: type === "trip" ? key : null,
        event_id: type === "event" ? key : null,
      });
      if (error && !(retry && isDuplicate(error))) {
        console.error("add shared item failed:", error);
        return;
      }
    } catch (error) {
      console.error("add shared item failed:", error);
      return;
    }
    if (pendingAdd.current?.id === id) pendingAdd.current = null;
    setItemDraft({ name: "", urgency: "Medium" });
    setFormOpen(false);
    void loadSharedItems();
  };

  const deleteSharedItem = async (taskId: string) => {
    if (!canEdit) return;
    try {
      await backendClient.from("tasks").delete().eq("id", taskId);
    } catch {
      // Not examined: the reload shows what is stored.
    }
    void loadSharedItems();
  };

  const rows = items
    .map((t, i) => ({ t, i, day: referenceDateOf(t, today) }))
    .map((r) => ({ ...r, done: isCompletedOn(r.t, r.day) }))
    .sort((a, b) => Number(a.done) - Number(b.done) || a.i - b.i);
  const ownerLabel = share.owner_name || "someone";
  const CaptionIcon = isPublic ? Globe : Users;

  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <button type="button" onClick={onBack} className="flex items-center gap-1 text-[11px] uppercase tracking-widest font-mono" style={{ opacity: 0.5 }}>
        <ChevronLeft size={13} /> All Lists
      </button>
      <header>
        <div className="flex items-center gap-2 text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          <CaptionIcon size={16} style={{ color: theme.accent }} />
          {isPublic ? `Public list · ${ownerLabel}` : `Shared by ${ownerLabel}`}
        </div>
        <h1 className="text-3xl mt-1" style={{ fontFamily: fonts.heading }}>
          {share.list_name}
        </h1>
        <p className="text-sm mt-1" style={{ opacity: 0.55 }}>
          {isPublic
            ? "You're viewing this because it's public on their profile — just a look, no editing or checking off."
            : canEdit
              ? "You can add, edit, and check off items."
              : "You can check items off — the owner controls what's on the list."}
        </p>
      </header>
      <div className="rounded-sm p-4 space-y-1" style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}>
        {loading ? (
          <p className="text-sm" style={{ opacity: 0.5 }}>
            Loading…
          </p>
        ) : rows.length === 0 ? (
          <p className="text-sm" style={{ opacity: 0.5 }}>
            Nothing here yet.
          </p>
        ) : (
          rows.map(({ t, day, done }) => {
            const by = t.completedBy?.[day];
            const circle = (
              <span
                className="w-5 h-5 rounded-full flex items-center justify-center shrink-0"
                style={done ? { background: theme.accent, color: theme.textOnAccent } : { border: `1px solid ${withAlpha(theme.text, 0.35)}` }}
              >
                {done && <Check size={12} />}
              </span>
            );
            return (
              <div key={t.id} data-item={t.name} data-done={done ? "" : undefined} className="group flex items-center gap-3 py-2 px-2 rounded-sm" style={done ? { background: withAlpha(theme.text, 0.03) } : undefined}>
                {isPublic ? (
                  circle
                ) : (
                  <button type="button" aria-label={`${done ? "Undo" : "Complete"} ${t.name}`} aria-pressed={done} onClick={() => void toggleSharedItem(t.id, day, !done)}>
                    {circle}
                  </button>
                )}
                <div className="flex-1 min-w-0">
                  <div className="truncate" style={done ? { textDecoration: "line-through", opacity: 0.4 } : undefined}>
                    {t.name}
                  </div>
                  {done && by && !isPublic && (
                    <div className="text-[10px] uppercase font-mono tracking-wider" style={{ color: theme.accentSoft }}>
                      done by {by === viewer ? "you" : participantNames[by] || "someone"}
                    </div>
                  )}
                </div>
                {canEdit && (
                  <button type="button" aria-label={`Delete ${t.name}`} onClick={() => void deleteSharedItem(t.id)} className="opacity-0 group-hover:opacity-100 focus:opacity-100">
                    <Trash2 size={13} />
                  </button>
                )}
              </div>
            );
          })
        )}
      </div>
      {canEdit &&
        (formOpen ? (
          <form onSubmit={(e) => void addSharedItem(e)} className="flex gap-2">
            <input
              autoFocus
              placeholder="Item name"
              aria-label="Item name"
              value={itemDraft.name}
              maxLength={maxLengths.sharedItemName}
              onChange={(e) => setItemDraft((d) => ({ ...d, name: e.target.value }))}
              className="flex-1 px-3 py-2 rounded-sm text-sm"
              style={{ background: "transparent", border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text }}
            />
            <button type="submit" className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm" style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}>
              Add
            </button>
            <button type="button" onClick={() => setFormOpen(false)} className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm" style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}>
              Cancel
            </button>
          </form>
        ) : (
          <button type="button" onClick={() => setFormOpen(true)} className="w-full flex items-center justify-center gap-2 px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm" style={{ border: `1px dashed ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}>
            <Plus size={14} /> Add item
          </button>
        ))}
      {onLeave && (
        <button type="button" onClick={() => void onLeave()} className="text-xs" style={{ opacity: 0.4 }}>
          Leave this shared list
        </button>
      )}
    </div>
  );
}
