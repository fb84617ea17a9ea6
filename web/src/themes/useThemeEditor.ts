// The theme editor's working copy and its save, delete and photo upload.
import { useState } from "react";
import { uploadFailedText } from "../backend/pictures";
import { newThemeDraft, useThemesState, type ThemeDraft } from "./useThemes";

export function useThemeEditor() {
  const { saveCustomTheme, deleteCustomTheme, setThemeId, uploadThemePhoto } = useThemesState();
  const [editorOpen, setEditorOpen] = useState(false);
  const [themeDraft, setThemeDraft] = useState<ThemeDraft>(newThemeDraft);
  const [saving, setSaving] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [cropFile, setCropFile] = useState<File | null>(null);
  // What failed last in the editor, shown until the next attempt; a failure is never shown as done.
  const [problem, setProblem] = useState("");

  const open = (draft: ThemeDraft) => {
    setThemeDraft(draft);
    setProblem("");
    setEditorOpen(true);
  };
  const change = (fields: Partial<ThemeDraft>) => setThemeDraft((d) => ({ ...d, ...fields }));

  const save = async () => {
    setSaving(true);
    setProblem("");
    const id = await saveCustomTheme(themeDraft);
    setSaving(false);
    if (id) {
      setThemeId(`custom:${id}`);
      setEditorOpen(false);
    } else {
      setProblem("The theme could not be saved. Please try again.");
    }
  };

  const remove = async () => {
    if (!themeDraft.id) return;
    setProblem("");
    const deleted = await deleteCustomTheme(themeDraft.id);
    if (deleted) setEditorOpen(false);
    else setProblem("The theme could not be deleted. Please try again.");
  };

  const uploadCropped = async (image: Blob | null) => {
    if (!uploadThemePhoto) {
      setCropFile(null);
      return;
    }
    setUploading(true);
    setProblem("");
    try {
      const done = await uploadThemePhoto(image);
      if (done.ok) change({ backgroundImage: done.url });
      else setProblem(uploadFailedText);
    } finally {
      setUploading(false);
      setCropFile(null);
    }
  };

  return {
    editorOpen,
    close: () => setEditorOpen(false),
    open,
    themeDraft,
    change,
    saving,
    save,
    remove,
    problem,
    uploading,
    cropFile,
    setCropFile,
    uploadCropped,
  };
}

export type ThemeEditorState = ReturnType<typeof useThemeEditor>;
