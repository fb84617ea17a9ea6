import { Plus } from "lucide-react";
import { maxLengths } from "../ui/bounds";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import type { AddSharedItem } from "./useAddSharedItem";

/** "Add item", opening into the item's name with Add and Cancel. */
export function AddSharedItemForm({ add }: { add: AddSharedItem }) {
  const theme = useTheme();
  const outline = `1px solid ${withAlpha(theme.text, 0.25)}`;
  if (!add.formOpen) {
    return (
      <button
        type="button"
        onClick={() => add.setFormOpen(true)}
        className="w-full flex items-center justify-center gap-2 px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm"
        style={{ border: `1px dashed ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}
      >
        <Plus size={14} /> Add item
      </button>
    );
  }
  return (
    <form onSubmit={(e) => void add.addSharedItem(e)} className="flex gap-2">
      <input
        autoFocus
        placeholder="Item name"
        aria-label="Item name"
        value={add.itemDraft.name}
        maxLength={maxLengths.sharedItemName}
        onChange={(e) => add.setItemDraft((d) => ({ ...d, name: e.target.value }))}
        className="flex-1 px-3 py-2 rounded-sm text-sm"
        style={{ background: "transparent", border: outline, color: theme.text }}
      />
      <button
        type="submit"
        className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm"
        style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
      >
        Add
      </button>
      <button
        type="button"
        onClick={() => add.setFormOpen(false)}
        className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm"
        style={{ border: outline, fontFamily: fonts.mono }}
      >
        Cancel
      </button>
    </form>
  );
}
