// One of the seven task kinds: its tasks with their completion on the row date, the kind's figure or
// suggestion, the add and edit form with the kind's own fields, and the share dialog.
import { useState } from "react";
import { BookOpen, ChevronLeft, Plus, Share2 } from "lucide-react";
import { useSharedTodayKey } from "../store/TodayKey";
import { usePlannerState } from "../planner/usePlanner";
import { useProfileState } from "../profile/useProfile";
import { ListShareDialog } from "../sharing/ListShareDialog";
import { isCompletedOn, type Task } from "../store/tasks";
import { fonts } from "../ui/looks";
import { useNavigation } from "../ui/navigation";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { CategoryTaskForm } from "./CategoryTaskForm";
import { CategoryTaskRow } from "./CategoryTaskRow";
import { KindFigures } from "./KindFigures";
import { effectiveUrgency, listKindOf, listRowDate, urgencyRank } from "./kinds";
import { useListTaskForm } from "./useListTaskForm";

export function CategoryListScreen({ category }: { category: string }) {
  const theme = useTheme();
  const today = useSharedTodayKey();
  const { tasks, toggleComplete, deleteTask, updateTask, incrementTaskProgress, addCategoryTask } = usePlannerState();
  const ownerName = useProfileState().name;
  const { setScreen } = useNavigation();
  const [shareOpen, setShareOpen] = useState(false);
  const [dismissedFoodSuggestions, setDismissed] = useState<string[]>([]);

  const kind = listKindOf(category);
  const Icon = kind?.icon ?? BookOpen;
  const isGrocery = category === "Grocery";
  const mine = tasks.filter((t) => t.category === category);
  const form = useListTaskForm({ category, mine, today, updateTask, addCategoryTask });
  const doneOnRow = (t: Task) => isCompletedOn(t, listRowDate(t, today));
  const checked = isGrocery ? mine.filter(doneOnRow) : [];
  const rows = mine
    .map((t, i) => ({ t, i, done: doneOnRow(t), urgency: effectiveUrgency(t, category, today) }))
    .sort((a, b) => Number(a.done) - Number(b.done) || urgencyRank(a.urgency) - urgencyRank(b.urgency) || a.i - b.i);

  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <div className="flex items-center justify-between">
        <button
          type="button"
          onClick={() => setScreen("lists")}
          className="flex items-center gap-1 text-[11px] uppercase tracking-widest font-mono"
          style={{ opacity: 0.5 }}
        >
          <ChevronLeft size={13} /> All Lists
        </button>
        <button
          type="button"
          onClick={() => setShareOpen(true)}
          className="flex items-center gap-1 text-[11px] uppercase tracking-widest font-mono"
          style={{ color: theme.accentSoft }}
        >
          <Share2 size={13} /> Share
        </button>
      </div>
      <header>
        <div
          className="flex items-center gap-2 text-[10px] uppercase tracking-widest font-mono"
          style={{ color: theme.accentSoft }}
        >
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

      {shareOpen && (
        <ListShareDialog
          listType="category"
          listKey={category}
          listName={category}
          ownerName={ownerName}
          onClose={() => setShareOpen(false)}
        />
      )}

      <KindFigures
        category={category}
        mine={mine}
        today={today}
        dismissedFoodSuggestions={dismissedFoodSuggestions}
        dismissFoodSuggestion={(name) => setDismissed((d) => [...d, name.trim().toLowerCase()])}
        addCategoryTask={addCategoryTask}
      />

      <div
        className="rounded-sm p-4 space-y-2"
        style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
      >
        {checked.length > 0 && (
          <div className="flex items-center justify-between text-xs font-mono">
            <span>{checked.length} checked off</span>
            <button
              type="button"
              onClick={() => {
                for (const t of checked) deleteTask(t.id);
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
        {rows.map(({ t, done, urgency }) => (
          <CategoryTaskRow
            key={t.id}
            task={t}
            category={category}
            done={done}
            urgency={urgency}
            today={today}
            toggleComplete={toggleComplete}
            incrementTaskProgress={incrementTaskProgress}
            onEdit={form.startEditListTask}
            deleteTask={deleteTask}
          />
        ))}

        {form.formOpen ? (
          <CategoryTaskForm category={category} form={form} />
        ) : (
          <button
            type="button"
            onClick={form.openForm}
            className="flex items-center gap-2 pt-2 text-[11px] uppercase tracking-widest font-mono"
            style={{ color: theme.accentSoft }}
          >
            <Plus size={14} /> Add to {category}
          </button>
        )}
      </div>
    </div>
  );
}
