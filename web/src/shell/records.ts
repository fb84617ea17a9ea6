import type { DateKey } from "../planner";

// The records App holds for the signed-in user, as the screens receive them.

// Trips, events, books and transactions are the data store's records, mapped from their rows.
export type { Book, Event, Transaction, Trip } from "../store/mappers";

/** One favourite or public list of the profile. */
export interface ListRef {
  type: string;
  key: string;
}

/** A `list_shares` row; a friend's public list travels in the same shape with permission "public". */
export interface ListShare {
  id?: string;
  owner_id: string;
  owner_name?: string;
  list_type: string;
  list_key: string;
  list_name?: string;
  permission?: string;
  [column: string]: unknown;
}

export interface PublicListRef {
  owner_id: string;
  owner_name: string;
  list_type: string;
  list_key: string;
  list_name: string;
}

export interface NotificationPrefs {
  daily_quote?: boolean;
  weekly_recap?: boolean;
  group_events?: boolean;
  messages?: boolean;
  daily_quote_hour?: number;
  daily_quote_frequency?: string;
  [key: string]: unknown;
}

export interface TaskForm {
  name: string;
  category: string;
  urgency: string;
  frequency: string;
  startDate: DateKey;
  dueTime: string;
  targetCount: string;
}
