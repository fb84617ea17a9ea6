// The planner's pure logic: date keys, the task record and its rules,
// task operations and the figures derived from the task list.
export * from "./dates";
export * from "./tasks";
export * from "./operations";
export * from "./stats";
