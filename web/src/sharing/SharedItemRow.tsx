import { Check, Trash2 } from "lucide-react";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import type { ShownItem } from "./sharedItems";

export interface SharedItemRowProps {
  item: ShownItem;
  /** "public" shows the circle only; "edit" adds a delete button. */
  permission?: string;
  /** Who ticked it: "you", a participant's name, or "someone". */
  doneBy: (userId: string) => string;
  onToggle: (taskId: string, day: string, done: boolean) => void;
  onDelete: (taskId: string) => void;
}

/** One item: its circle (a button unless the list is only a look), its name and who ticked it. */
export function SharedItemRow({ item: { t, day, done }, permission, doneBy, onToggle, onDelete }: SharedItemRowProps) {
  const theme = useTheme();
  const isPublic = permission === "public";
  const by = t.completedBy?.[day];
  const circle = (
    <span
      className="w-5 h-5 rounded-full flex items-center justify-center shrink-0"
      style={
        done
          ? { background: theme.accent, color: theme.textOnAccent }
          : { border: `1px solid ${withAlpha(theme.text, 0.35)}` }
      }
    >
      {done && <Check size={12} />}
    </span>
  );
  return (
    <div
      data-item={t.name}
      data-done={done ? "" : undefined}
      className="group flex items-center gap-3 py-2 px-2 rounded-sm"
      style={done ? { background: withAlpha(theme.text, 0.03) } : undefined}
    >
      {isPublic ? (
        circle
      ) : (
        <button
          type="button"
          aria-label={`${done ? "Undo" : "Complete"} ${t.name}`}
          aria-pressed={done}
          onClick={() => onToggle(t.id, day, !done)}
        >
          {circle}
        </button>
      )}
      <div className="flex-1 min-w-0">
        <div className="truncate" style={done ? { textDecoration: "line-through", opacity: 0.4 } : undefined}>
          {t.name}
        </div>
        {done && by && !isPublic && (
          <div className="text-[10px] uppercase font-mono tracking-wider" style={{ color: theme.accentSoft }}>
            done by {doneBy(by)}
          </div>
        )}
      </div>
      {permission === "edit" && (
        <button
          type="button"
          aria-label={`Delete ${t.name}`}
          onClick={() => onDelete(t.id)}
          className="opacity-0 group-hover:opacity-100 focus:opacity-100"
        >
          <Trash2 size={13} />
        </button>
      )}
    </div>
  );
}
