// The bounds of stored values as the tables keep them, for the forms' own checks: a value past
// one is refused by the form with its message, instead of by the backend after it was shown.

/** An `integer` column (a task's target count). */
export const MAX_WHOLE_COUNT = 2_147_483_647;
/** A money amount (`numeric(14,2)`). */
export const MAX_AMOUNT = 999_999_999_999.99;

/** Longest texts, in characters. */
export const maxLengths = {
  groupName: 100,
  groupNickname: 60,
  groupEventName: 200,
  /** A list's name as a share or an invite carries it (a trip's or an event's name). */
  listName: 100,
  /** An item added to someone else's list. */
  sharedItemName: 200,
  message: 4000,
  ticketSubject: 200,
  ticketMessage: 5000,
  /** A task's name (a list item's too). */
  taskName: 200,
  /** A task's category, a list of the planner. */
  category: 100,
  /** A list task's tag (a grocery's amount, a book's author…). */
  taskTag: 200,
  transactionName: 200,
  bookTitle: 300,
  bookAuthor: 300,
  themeName: 100,
} as const;
