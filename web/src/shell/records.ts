import type { DateKey } from "./plannerStandIns";

// The records App holds for the signed-in user, as the screens receive them.

export interface Trip {
  id: string;
  name: string;
  startDate: DateKey;
}
export interface Event {
  id: string;
  name: string;
  date: DateKey;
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
  date: DateKey;
}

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
