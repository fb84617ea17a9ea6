// Trip and event operations: pure list-to-list functions applied through updaters on their
// collections. A list with no change comes back as the same array.
import type { DateKey } from "../store/dates";
import { randomId, type NewId } from "../store/tasks";
import type { Task } from "../store/tasks";
import type { Event, Trip } from "../store/mappers";

export const newTrip = (
  name: string,
  startDate: DateKey | null | undefined,
  today: DateKey,
  newId: NewId = randomId,
): Trip => ({
  id: newId(),
  name: name.trim(),
  startDate: startDate || today,
});

export const newEvent = (
  name: string,
  date: DateKey | null | undefined,
  today: DateKey,
  newId: NewId = randomId,
): Event => ({
  id: newId(),
  name: name.trim(),
  date: date || today,
});

function withoutId<T extends { id: string }>(list: T[], id: string): T[] {
  const next = list.filter((r) => r.id !== id);
  return next.length === list.length ? list : next;
}

export const deleteTrip = (trips: Trip[], id: string): Trip[] => withoutId(trips, id);
export const deleteEvent = (events: Event[], id: string): Event[] => withoutId(events, id);

/** The tasks without those linked to the container (`tripId` or `eventId` equal to `id`). */
export function deleteLinkedTasks(tasks: Task[], link: "tripId" | "eventId", id: string): Task[] {
  const next = tasks.filter((t) => t[link] !== id);
  return next.length === tasks.length ? tasks : next;
}
