// Adding an item to a list the viewer may edit: the form's draft, and the insert, sent again with the
// same id when Add is pressed again with the same text after an answer was lost or refused.
import { useRef, useState, type FormEvent } from "react";
import { insertSharedTask } from "./calls";
import type { ListShare } from "./records";

const emptyDraft = { name: "", urgency: "Medium" };

/** A stored row's id taken again: the insert it answers was stored by an earlier press. */
const isDuplicate = (error: unknown) => (error as { code?: unknown } | null)?.code === "23505";

export function useAddSharedItem(share: ListShare, today: string, canEdit: boolean, reload: () => void) {
  const [formOpen, setFormOpen] = useState(false);
  const [itemDraft, setItemDraft] = useState(emptyDraft);
  const pendingAdd = useRef<{ name: string; urgency: string; id: string } | null>(null);
  const { owner_id: owner, list_type: type, list_key: key } = share;

  const addSharedItem = async (e: FormEvent) => {
    e.preventDefault();
    const name = itemDraft.name.trim();
    if (!name || !canEdit) return;
    const urgency = itemDraft.urgency;
    // Only the same item again is the same insert: a changed urgency is a new one.
    const retry = pendingAdd.current?.name === name && pendingAdd.current.urgency === urgency;
    const id = retry && pendingAdd.current ? pendingAdd.current.id : crypto.randomUUID();
    pendingAdd.current = { name, urgency, id };
    const { error } = await insertSharedTask({
      id,
      user_id: owner,
      name,
      category: type === "category" ? key : "Personal",
      urgency,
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
    if (pendingAdd.current?.id === id) pendingAdd.current = null;
    setItemDraft(emptyDraft);
    setFormOpen(false);
    reload();
  };

  return { formOpen, setFormOpen, itemDraft, setItemDraft, addSharedItem };
}

export type AddSharedItem = ReturnType<typeof useAddSharedItem>;
