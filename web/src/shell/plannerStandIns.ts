// The planner's date keys and task record, re-exported under the names the shell uses.
export { defaultCategories, resolvedTimeZone, todayKey, type DateKey, type Task } from "../planner";
