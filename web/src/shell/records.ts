// The records App holds for the signed-in user, as the screens receive them: one definition each,
// kept by the feature that owns the record and gathered here for the screens' contracts.
export type { Book, Event, Transaction, Trip } from "../store/mappers";
export type { ListRef, NotificationPrefs } from "../store/profile";
export type { TaskForm } from "../planner/operations";
export type { ListShare, PublicListRef } from "../sharing/records";
