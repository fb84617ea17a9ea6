// The task form's categories: one chip each, and a field for a new one.
import { Check } from "lucide-react";
import { Chip, FieldLabel } from "../ui/atoms";
import { maxLengths } from "../ui/bounds";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { usePlannerState } from "./usePlanner";

export function CategoryPicker() {
  const theme = useTheme();
  const {
    categories,
    form,
    setForm,
    newCategoryDraft,
    setNewCategoryDraft,
    showAddCategory,
    setShowAddCategory,
    addCategory,
  } = usePlannerState();
  return (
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
              maxLength={maxLengths.category}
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
            <button
              type="button"
              aria-label="Add category"
              onClick={() => addCategory()}
              style={{ color: theme.accent }}
            >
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
  );
}
