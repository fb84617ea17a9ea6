// Operations on trips and events; the lists themselves are collections of the store
// (store/collections.ts). Deleting a trip or an event takes its linked tasks along.
import type { Dispatch, SetStateAction } from "react";
import type { DateKey } from "../store/dates";
import type { Task } from "../store/tasks";
import type { Event, Trip } from "../store/mappers";
import * as ops from "./operations";
import { stateContext } from "../ui/stateContext";

export interface UseTripsOptions {
  setTasks: Dispatch<SetStateAction<Task[]>>;
  setTrips: Dispatch<SetStateAction<Trip[]>>;
  setEvents: Dispatch<SetStateAction<Event[]>>;
  today: DateKey;
}

export function useTrips({ setTasks, setTrips, setEvents, today }: UseTripsOptions) {
  return {
    addTrip: (name: string, startDate: DateKey): string => {
      const trip = ops.newTrip(name, startDate, today);
      setTrips((prev) => [...prev, trip]);
      return trip.id;
    },
    deleteTrip: (tripId: string) => {
      setTrips((prev) => ops.deleteTrip(prev, tripId));
      setTasks((prev) => ops.deleteLinkedTasks(prev, "tripId", tripId));
    },
    addEvent: (name: string, date: DateKey): string => {
      const event = ops.newEvent(name, date, today);
      setEvents((prev) => [...prev, event]);
      return event.id;
    },
    deleteEvent: (eventId: string) => {
      setEvents((prev) => ops.deleteEvent(prev, eventId));
      setTasks((prev) => ops.deleteLinkedTasks(prev, "eventId", eventId));
    },
  };
}

export type Trips = ReturnType<typeof useTrips>;

/** The one trips state of the signed-in app, provided by the shell. */
export const [TripsProvider, useTripsState] = stateContext<Trips>("Trips");
