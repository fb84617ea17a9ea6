// Operations on trips, events, books and transactions; the lists themselves are collections of
// the store (store/collections.ts).
import type { DateKey } from "../planner/dates";
import { unavailable } from "../shell/unavailable";

export function useTrips() {
  return {
    addTrip: unavailable<[name: string, startDate: DateKey], string>("addTrip", ""),
    deleteTrip: unavailable<[tripId: string]>("deleteTrip"),
    addEvent: unavailable<[name: string, date: DateKey], string>("addEvent", ""),
    deleteEvent: unavailable<[eventId: string]>("deleteEvent"),
    addBook: unavailable<[title: string, author: string, totalPages: string | number]>("addBook"),
    updateBookProgress: unavailable<[bookId: string, page: string | number]>("updateBookProgress"),
    deleteBook: unavailable<[bookId: string]>("deleteBook"),
    addTransaction: unavailable<[name: string, amount: string | number, type: string, category: string, date?: DateKey]>("addTransaction"),
    deleteTransaction: unavailable<[transactionId: string]>("deleteTransaction"),
  };
}

export type Trips = ReturnType<typeof useTrips>;
