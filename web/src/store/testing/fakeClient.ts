// A scripted in-memory stand-in for the backend client, for unit tests of the
// store. It keeps a table of rows per name, records every request, counts
// requests in flight, and lets a test hold requests and answer them in any
// order, with success or an error.

import { type Change, type ChangeResult, applyChange } from "../changes";
import type { QueryResult, Request, Row, StoreClient, TableQuery } from "../client";

export interface FakeRequest {
  table: string;
  method: "select" | "insert" | "update" | "upsert" | "delete" | "rpc";
  /** rpc: the procedure's name (in `table`) and its arguments. */
  args?: Row;
  values?: Row | Row[];
  options?: { onConflict?: string };
  filters: { column: string; op: "eq" | "in"; value: unknown }[];
  order: { column: string; ascending: boolean }[];
  range?: [number, number];
  single: boolean;
  returning: boolean;
}

export interface Outcome {
  /** Answer with this error instead of applying the request. */
  error?: unknown;
  /** Apply the request but still answer with `error` (the answer was lost). */
  applyAnyway?: boolean;
}

interface Held {
  request: FakeRequest;
  release: (outcome?: Outcome) => void;
}

export class FakeClient implements StoreClient {
  readonly tables: Record<string, Row[]>;
  readonly requests: FakeRequest[] = [];
  readonly held: Held[] = [];
  inFlight = 0;
  maxInFlight = 0;
  /** Hold every request until the test releases it. */
  hold = false;
  /** Server row limit for reads. */
  maxRows = 1000;
  /** Change ids `apply_changes` applied, as the backend remembers them. */
  readonly applied = new Set<string>();
  /** A change `apply_changes` refuses for what it holds: the error text, or undefined to apply it. */
  refuse: (change: Change) => string | undefined = () => undefined;
  /** Decide the outcome of a request that is not held. */
  script: (request: FakeRequest) => Outcome | undefined = () => undefined;

  constructor(tables: Record<string, Row[]> = {}) {
    this.tables = Object.fromEntries(Object.entries(tables).map(([k, rows]) => [k, rows.map((r) => ({ ...r }))]));
  }

  rows(table: string): Row[] {
    return (this.tables[table] ??= []);
  }

  /** Requests of one method on one table. */
  sent(table: string, method: FakeRequest["method"]): FakeRequest[] {
    return this.requests.filter((r) => r.table === table && r.method === method);
  }

  /** The changes sent to `apply_changes`, in order, one entry per request. */
  changeBatches(): Change[][] {
    return this.requests
      .filter((r) => r.method === "rpc" && r.table === "apply_changes")
      .map((r) => (r.args?.changes ?? []) as Change[]);
  }

  rpc(fn: string, args: Row): Request {
    return this.builder({
      table: fn,
      method: "rpc",
      args,
      filters: [],
      order: [],
      single: false,
      returning: false,
    }) as unknown as Request;
  }

  /** Answer the held request at `index` (oldest first). */
  release(index = 0, outcome?: Outcome): void {
    const [held] = this.held.splice(index, 1);
    if (!held) throw new Error(`no held request at ${index}`);
    held.release(outcome);
  }

  from(table: string): TableQuery {
    const start = (method: FakeRequest["method"], values?: Row | Row[], options?: { onConflict?: string }) =>
      this.builder({ table, method, values, options, filters: [], order: [], single: false, returning: false });
    return {
      select: () => start("select"),
      insert: (values: Row | Row[]) => start("insert", values),
      update: (values: Row) => start("update", values),
      upsert: (values: Row | Row[], options?: { onConflict?: string }) => start("upsert", values, options),
      delete: () => start("delete"),
    } as unknown as TableQuery;
  }

  private builder(request: FakeRequest) {
    let answer: Promise<QueryResult> | null = null;
    const run = () => (answer ??= this.execute(request));
    const chain = {
      select: () => ((request.returning = request.method !== "select"), chain),
      eq: (column: string, value: unknown) => (request.filters.push({ column, op: "eq", value }), chain),
      in: (column: string, value: unknown[]) => (request.filters.push({ column, op: "in", value: [...value] }), chain),
      order: (column: string, o?: { ascending?: boolean }) => (
        request.order.push({ column, ascending: o?.ascending !== false }),
        chain
      ),
      range: (from: number, to: number) => ((request.range = [from, to]), chain),
      maybeSingle: () => ((request.single = true), chain),
      then: <A, B>(ok?: (r: QueryResult) => A, bad?: (e: unknown) => B) => run().then(ok, bad),
    };
    return chain;
  }

  private async execute(request: FakeRequest): Promise<QueryResult> {
    this.requests.push(request);
    this.inFlight += 1;
    this.maxInFlight = Math.max(this.maxInFlight, this.inFlight);
    try {
      const outcome = this.hold
        ? await new Promise<Outcome | undefined>((release) => this.held.push({ request, release }))
        : this.script(request);
      if (outcome?.error && !outcome.applyAnyway) return { data: null, error: outcome.error };
      const data = this.apply(request);
      return outcome?.error ? { data: null, error: outcome.error } : { data, error: null };
    } finally {
      this.inFlight -= 1;
    }
  }

  /** One change as `apply_changes` applies it: once per id; an update of no row is "missing". */
  private applyOne(c: Change): ChangeResult {
    if (this.applied.has(c.change)) return { status: "ok" };
    const refusal = this.refuse(c);
    if (refusal !== undefined) return { status: "refused", error: refusal };
    const rows = this.rows(c.table);
    const at = rows.findIndex((r) => r.id === c.id);
    if (c.kind === "insert") {
      if (at < 0) rows.push({ ...c.values, id: c.id });
    } else if (c.kind === "delete") {
      if (at >= 0) rows.splice(at, 1);
    } else {
      if (at < 0) return { status: "missing" };
      rows[at] = applyChange(rows[at], c) as Row;
    }
    this.applied.add(c.change);
    return { status: "ok" };
  }

  private matches(request: FakeRequest, row: Row): boolean {
    return request.filters.every((f) =>
      f.op === "eq" ? row[f.column] === f.value : (f.value as unknown[]).includes(row[f.column]),
    );
  }

  private apply(request: FakeRequest): unknown {
    const rows = this.rows(request.table);
    const values =
      request.values === undefined ? [] : Array.isArray(request.values) ? request.values : [request.values];
    switch (request.method) {
      case "rpc": {
        if (request.table !== "apply_changes") throw new Error(`no procedure ${request.table}`);
        return ((request.args?.changes ?? []) as Change[]).map((c) => ({ change: c.change, ...this.applyOne(c) }));
      }
      case "upsert": {
        for (const v of values) {
          const at = rows.findIndex((r) => r.id === v.id);
          // merge-duplicates: the sent columns replace, the others stay
          if (at >= 0) rows[at] = { ...rows[at], ...v };
          else rows.push({ ...v });
        }
        return request.returning ? values : null;
      }
      case "insert": {
        for (const v of values) {
          if (rows.some((r) => r.id === v.id)) throw new Error("duplicate key");
          rows.push({ ...v });
        }
        return request.returning ? values : null;
      }
      case "update": {
        const hit = rows.filter((r) => this.matches(request, r));
        for (const r of hit) Object.assign(r, values[0]);
        return request.returning ? hit.map((r) => ({ ...r })) : null;
      }
      case "delete": {
        const keep = rows.filter((r) => !this.matches(request, r));
        this.tables[request.table] = keep;
        return null;
      }
      case "select": {
        let hit = rows.filter((r) => this.matches(request, r)).map((r) => ({ ...r }));
        for (const o of [...request.order].reverse()) {
          hit = hit.sort((a, b) => {
            const x = String(a[o.column] ?? "");
            const y = String(b[o.column] ?? "");
            return (x < y ? -1 : x > y ? 1 : 0) * (o.ascending ? 1 : -1);
          });
        }
        const [from, to] = request.range ?? [0, Infinity];
        hit = hit.slice(from, Math.min(to + 1, from + this.maxRows));
        return request.single ? (hit[0] ?? null) : hit;
      }
    }
  }
}

/** Let pending promise callbacks run (works under fake timers too). */
export async function drain(rounds = 30): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}
