import { screenCaption, screenHeading } from "../ui/looks";
import { PhotoCropper } from "../ui/PhotoCropper";
import { useTheme } from "../ui/ThemeContext";
import { ThemeEditor, themesCaption } from "./ThemeEditor";
import { ThemeGallery } from "./ThemeGallery";
import { useThemeEditor } from "./useThemeEditor";

export function ThemesScreen() {
  const theme = useTheme();
  const editor = useThemeEditor();
  return (
    <div className="max-w-[48rem] mx-auto px-4 py-8 md:px-8" style={{ color: theme.text }}>
      <div className={themesCaption} style={screenCaption(theme)}>
        Make It Yours
      </div>
      <h1 className="text-3xl mt-1" style={screenHeading(theme)}>
        Themes
      </h1>
      <p className="text-sm mt-1 mb-6" style={{ opacity: 0.55 }}>
        Vantry, dressed in your material of choice.
      </p>

      <ThemeGallery onEdit={editor.open} />

      {editor.editorOpen && <ThemeEditor editor={editor} />}

      {editor.cropFile && (
        <PhotoCropper
          file={editor.cropFile}
          aspect={16 / 9}
          shape="rect"
          title="Adjust Background Photo"
          onCancel={() => editor.setCropFile(null)}
          onConfirm={editor.uploadCropped}
        />
      )}
    </div>
  );
}
