// A stand-in for the backend client's table and procedure calls made by the Groups screen: every
// query is recorded when it is awaited (as the real builder sends it) and answered by the test.
import { vi } from "vitest";

export interface Answer {
  data: unknown;
  error: unknown;
}

export interface QueryCall {
  table: string;
  op: "select" | "insert" | "update" | "delete";
  columns?: string;
  payload?: unknown;
  filters: [string, unknown][];
  single?: "one" | "maybe";
}

export const queries: QueryCall[] = [];
export const rpcCalls: { name: string; args: Record<string, unknown> }[] = [];

let tableAnswer: (q: QueryCall) => Answer = () => ({ data: [], error: null });
let rpcAnswer: (name: string, args: Record<string, unknown>) => Answer = () => ({ data: null, error: null });

export function answerTables(fn: (q: QueryCall) => Answer | undefined) {
  tableAnswer = (q) => fn(q) ?? { data: q.op === "select" ? [] : null, error: null };
}
export function answerRpc(fn: (name: string, args: Record<string, unknown>) => Answer | undefined) {
  rpcAnswer = (name, args) => fn(name, args) ?? { data: null, error: null };
}

export function resetGroupsBackend() {
  queries.length = 0;
  rpcCalls.length = 0;
  answerTables(() => undefined);
  answerRpc(() => undefined);
}

export const from = (table: string) => {
  const call: QueryCall = { table, op: "select", filters: [] };
  const builder = {
    select(columns?: string) {
      if (call.op === "select") call.columns = columns;
      return builder;
    },
    insert(payload: unknown) {
      call.op = "insert";
      call.payload = payload;
      return builder;
    },
    update(payload: unknown) {
      call.op = "update";
      call.payload = payload;
      return builder;
    },
    delete() {
      call.op = "delete";
      return builder;
    },
    eq(column: string, value: unknown) {
      call.filters.push([column, value]);
      return builder;
    },
    order() {
      return builder;
    },
    range() {
      return builder;
    },
    single() {
      call.single = "one";
      return builder;
    },
    maybeSingle() {
      call.single = "maybe";
      return builder;
    },
    then(onDone: (a: Answer) => unknown, onFail?: (e: unknown) => unknown) {
      queries.push(call);
      return Promise.resolve(tableAnswer(call)).then(onDone, onFail);
    },
  };
  return builder;
};

export const rpc = vi.fn((name: string, args: Record<string, unknown> = {}) => {
  rpcCalls.push({ name, args });
  return Promise.resolve(rpcAnswer(name, args));
});
