// The selected group's shared calendar: its events, past ones included, and the form that adds one
// and notifies the group.
import { useEffect, useRef, useState } from "react";
import { useRead } from "../backend/query";
import { todayKey } from "../store/dates";
import { addGroupEvent, deleteGroupEvent, notifyInBackground, readGroupEvents } from "./calls";
import type { GroupEvent } from "./records";

export function useGroupEvents(groupId: string | null, userId: string | null, reloadKey: number, reload: () => void) {
  const [groupEvents, setGroupEvents] = useState<GroupEvent[]>([]);
  // A failed read keeps the events of the same group.
  const eventsFor = useRef<string | null>(null);
  const [showEventForm, setShowEventForm] = useState(false);
  const [eventName, setEventName] = useState("");
  const [eventDate, setEventDate] = useState(() => todayKey());

  useEffect(() => {
    if (!groupId) setGroupEvents([]);
  }, [groupId, reloadKey]);
  useRead(
    groupId ? () => readGroupEvents(groupId) : null,
    {
      label: "load group events",
      onData: (events) => {
        eventsFor.current = groupId;
        setGroupEvents(events);
      },
      onError: () => {
        if (eventsFor.current !== groupId) setGroupEvents([]);
      },
    },
    [groupId, reloadKey],
  );

  const addEvent = async () => {
    const name = eventName.trim();
    if (!name || !eventDate || !groupId || !userId) return;
    const date = eventDate;
    const { error } = await addGroupEvent(groupId, userId, name, date);
    if (error) {
      console.error("add group event failed:", error);
      return;
    }
    setEventName("");
    setEventDate(todayKey());
    setShowEventForm(false);
    reload();
    notifyInBackground(
      "/api/notify-group-event",
      { groupId, eventName: name, eventDate: date },
      "notify group event failed:",
    );
  };

  const deleteEvent = (id: string) => {
    deleteGroupEvent(id);
    setGroupEvents((events) => events.filter((e) => e.id !== id));
  };

  return {
    groupEvents,
    showEventForm,
    setShowEventForm,
    eventName,
    setEventName,
    eventDate,
    setEventDate,
    addEvent,
    deleteEvent,
  };
}

export type GroupEvents = ReturnType<typeof useGroupEvents>;
