// The one message being edited in a thread, and its text while it is.
import { useState } from "react";
import type { Message } from "./records";

export function useMessageEdit(save: (messageId: string, body: string) => Promise<boolean>) {
  const [editingMessageId, setEditingMessageId] = useState<string | null>(null);
  const [editText, setEditText] = useState("");
  const cancel = () => {
    setEditingMessageId(null);
    setEditText("");
  };
  return {
    editingMessageId,
    editText,
    setEditText,
    start: (m: Message) => {
      setEditingMessageId(m.id);
      setEditText(m.body);
    },
    cancel,
    save: async (messageId: string) => {
      const body = editText.trim();
      if (!body) return;
      if (await save(messageId, body)) cancel();
    },
  };
}

export type MessageEdit = ReturnType<typeof useMessageEdit>;
