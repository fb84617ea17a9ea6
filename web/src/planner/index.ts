// The planner's pure logic: date keys, the task record and its rules,
// task operations and the figures derived from the task list.
export * from "../store/dates";
export * from "../store/tasks";
export * from "./operations";
export * from "./stats";
