// Operations on trips, events, books and transactions; the lists themselves are collections of
// the store (store/collections.ts). Deleting a trip or an event takes its linked tasks along.
import type { Dispatch, SetStateAction } from "react";
import type { DateKey } from "../store/dates";
import type { Task } from "../store/tasks";
import type { Book, Event, Transaction, Trip } from "../store/mappers";
import * as ops from "./operations";
import { stateContext } from "../ui/stateContext";

export interface UseTripsOptions {
  setTasks: Dispatch<SetStateAction<Task[]>>;
  setTrips: Dispatch<SetStateAction<Trip[]>>;
  setEvents: Dispatch<SetStateAction<Event[]>>;
  setBooks: Dispatch<SetStateAction<Book[]>>;
  setTransactions: Dispatch<SetStateAction<Transaction[]>>;
  today: DateKey;
}

export function useTrips({ setTasks, setTrips, setEvents, setBooks, setTransactions, today }: UseTripsOptions) {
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
    addBook: (title: string, author: string, totalPages: string | number) => {
      const book = ops.newBook(title, author, totalPages);
      setBooks((prev) => [...prev, book]);
    },
    updateBookProgress: (bookId: string, page: string | number) => setBooks((prev) => ops.updateBookProgress(prev, bookId, page)),
    deleteBook: (bookId: string) => setBooks((prev) => ops.deleteBook(prev, bookId)),
    addTransaction: (name: string, amount: string | number, type: string, category: string, date?: DateKey) => {
      const entry = ops.newTransaction(name, amount, type, category, date, today);
      setTransactions((prev) => [...prev, entry]);
    },
    deleteTransaction: (transactionId: string) => setTransactions((prev) => ops.deleteTransaction(prev, transactionId)),
  };
}

export type Trips = ReturnType<typeof useTrips>;

/** The one trips state of the signed-in app, provided by the shell. */
export const [TripsProvider, useTripsState] = stateContext<Trips>("Trips");
