// The user's groups as pills; the pressed one is the group shown.
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import type { Group } from "./records";

export function GroupList({
  groups,
  selectedId,
  select,
}: {
  groups: Group[];
  selectedId: string | undefined;
  select: (id: string) => void;
}) {
  const theme = useTheme();
  if (groups.length === 0) return null;
  return (
    <div className="flex flex-wrap gap-2" role="group" aria-label="Your groups">
      {groups.map((g) => {
        const on = g.id === selectedId;
        return (
          <button
            key={g.id}
            type="button"
            aria-pressed={on}
            onClick={() => select(g.id)}
            className="px-4 py-1.5 rounded-full text-[12px]"
            style={
              on
                ? { background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }
                : {
                    border: `1px solid ${withAlpha(theme.text, 0.2)}`,
                    color: withAlpha(theme.text, 0.7),
                    fontFamily: fonts.mono,
                  }
            }
          >
            {g.name}
          </button>
        );
      })}
    </div>
  );
}
