import { Pencil, Plus } from "lucide-react";
import { profileBackgroundPresets } from "../ui/constants";
import { buildCustomTheme, themePresets, withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { ThemeTile } from "./ThemeTile";
import { draftOfTheme, newThemeDraft, useThemesState, type ThemeDraft } from "./useThemes";

const tileSize = (id: string) => profileBackgroundPresets.find((p) => p.id === id)?.size ?? "cover";

/** The presets, the user's own themes (each with its edit button) and the tile that starts a new one. */
export function ThemeGallery({ onEdit }: { onEdit: (draft: ThemeDraft) => void }) {
  const theme = useTheme();
  const { themeId, selectTheme, customThemes, setThemeId } = useThemesState();
  return (
    <div className="grid grid-cols-3 gap-3">
      {themePresets.map((preset) => (
        <ThemeTile
          key={preset.id}
          label={preset.name}
          current={themeId === preset.id}
          swatch={preset.swatch}
          size={tileSize(preset.id)}
          onPick={() => selectTheme(preset)}
        />
      ))}
      {customThemes.map((row) => {
        const built = buildCustomTheme(row.bg_color, row.accent, row.background_image, row.name, row.bg_color2);
        return (
          <ThemeTile
            key={row.id}
            label={row.name}
            current={themeId === `custom:${row.id}`}
            swatch={built.swatch}
            size="cover"
            onPick={() => setThemeId(`custom:${row.id}`)}
            corner={
              <button
                type="button"
                aria-label={`Edit ${row.name}`}
                onClick={() => onEdit(draftOfTheme(row))}
                className="absolute top-1.5 right-1.5 w-6 h-6 rounded-full flex items-center justify-center"
                style={{ background: "rgba(0,0,0,0.4)", color: "#fff" }}
              >
                <Pencil size={12} />
              </button>
            }
          />
        );
      })}
      <ThemeTile
        label="New Theme"
        current={false}
        swatch={withAlpha(theme.text, 0.05)}
        size="cover"
        onPick={() => onEdit(newThemeDraft())}
      >
        <span className="flex items-center justify-center" style={{ color: theme.accentSoft }}>
          <Plus size={20} />
        </span>
      </ThemeTile>
    </div>
  );
}
