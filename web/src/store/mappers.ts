// Row mappers between the front end's records (camelCase) and backend rows
// (snake_case plus the owner's `user_id`). "Empty" means empty text, 0, null
// or absent.

import type { DateKey } from "./dates";
import type { Task } from "./tasks";
import type { Row } from "./client";

export interface Trip {
  id: string;
  name: string;
  startDate: DateKey | null;
}

export interface Event {
  id: string;
  name: string;
  date: DateKey | null;
}

export interface Book {
  id: string;
  title: string;
  author: string;
  totalPages: number;
  currentPage: number;
}

export interface Transaction {
  id: string;
  name: string;
  amount: number;
  type: string;
  category: string;
  date: DateKey | null;
}

export const isEmpty = (v: unknown): boolean => v === undefined || v === null || v === "" || v === 0;

const orNull = <T>(v: T): T | null => (isEmpty(v) ? null : v);
const orText = (v: unknown): string => (isEmpty(v) ? "" : String(v));
const asList = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const asMap = <T>(v: unknown): Record<string, T> =>
  v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, T>) : {};
const asCount = (v: unknown): number | null => {
  if (isEmpty(v)) return null;
  const n = Number(v);
  return Number.isFinite(n) && n !== 0 ? n : null;
};
const asNumber = (v: unknown): number => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};

/** `completed_by` is never written: only the backend's shared-completion procedure sets it. */
export function taskToRow(task: Task, userId: string): Row {
  return {
    id: task.id,
    user_id: userId,
    name: task.name,
    category: task.category,
    urgency: task.urgency,
    frequency: task.frequency,
    start_date: orNull(task.startDate),
    due_time: orNull(task.dueTime),
    completed_dates: asList<DateKey>(task.completedDates),
    tag: orNull(task.tag),
    workout_type: orNull(task.workoutType),
    exercise_type: orNull(task.exerciseType),
    duration_min: orNull(task.durationMin),
    trip_id: orNull(task.tripId),
    event_id: orNull(task.eventId),
    target_count: asCount(task.targetCount),
    progress: asMap<number>(task.progress),
  };
}

export function rowToTask(row: Row): Task {
  return {
    id: String(row.id),
    name: (row.name as string) ?? "",
    category: (row.category as string) ?? "",
    urgency: (row.urgency as string) ?? "",
    frequency: (row.frequency as string) ?? "",
    startDate: (row.start_date as string) ?? "",
    dueTime: orText(row.due_time),
    completedDates: asList<DateKey>(row.completed_dates),
    tag: orText(row.tag),
    workoutType: orText(row.workout_type),
    exerciseType: orText(row.exercise_type),
    durationMin: isEmpty(row.duration_min) ? "" : (row.duration_min as string | number),
    tripId: orNull(row.trip_id as string | null),
    eventId: orNull(row.event_id as string | null),
    targetCount: asCount(row.target_count),
    progress: asMap<number>(row.progress),
    completedBy: asMap<string>(row.completed_by),
  };
}

export const tripToRow = (trip: Trip, userId: string): Row => ({
  id: trip.id,
  user_id: userId,
  name: trip.name,
  start_date: orNull(trip.startDate),
});

export const rowToTrip = (row: Row): Trip => ({
  id: String(row.id),
  name: (row.name as string) ?? "",
  startDate: (row.start_date as string | null) ?? null,
});

export const eventToRow = (event: Event, userId: string): Row => ({
  id: event.id,
  user_id: userId,
  name: event.name,
  date: orNull(event.date),
});

export const rowToEvent = (row: Row): Event => ({
  id: String(row.id),
  name: (row.name as string) ?? "",
  date: (row.date as string | null) ?? null,
});

export const bookToRow = (book: Book, userId: string): Row => ({
  id: book.id,
  user_id: userId,
  title: book.title,
  author: orText(book.author),
  total_pages: isEmpty(book.totalPages) ? 0 : book.totalPages,
  current_page: isEmpty(book.currentPage) ? 0 : book.currentPage,
});

export const rowToBook = (row: Row): Book => ({
  id: String(row.id),
  title: (row.title as string) ?? "",
  author: orText(row.author),
  totalPages: asNumber(row.total_pages),
  currentPage: asNumber(row.current_page),
});

export const transactionToRow = (t: Transaction, userId: string): Row => ({
  id: t.id,
  user_id: userId,
  name: t.name,
  amount: t.amount,
  type: t.type,
  category: t.category,
  date: orNull(t.date),
});

/** The backend may answer a numeric column as text ("12.50"). */
export const rowToTransaction = (row: Row): Transaction => ({
  id: String(row.id),
  name: (row.name as string) ?? "",
  amount: asNumber(row.amount),
  type: (row.type as string) ?? "",
  category: (row.category as string) ?? "",
  date: (row.date as string | null) ?? null,
});
