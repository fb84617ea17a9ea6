// The small part of the backend client's query builder that the store uses.
// `backendClient` (a SupabaseClient) has this shape unchanged; tests pass a
// scripted fake, and one test drives the real client library over a fake
// fetch to check the requests these chains make.

export type Row = Record<string, unknown>;

/** What every request answers: data or an error, never a thrown error. */
export interface QueryResult<T = unknown> {
  data: T | null;
  error: unknown;
}

/** A request: awaited for its answer. Data is read as `unknown` and checked where used. */
export type Request = PromiseLike<QueryResult>;

/** A write whose representation can be asked for. */
export interface Write extends Request {
  select(columns?: string): Request;
}

// The chains are spelled out step by step (no self-returning builder type) so
// the structural match with the client's deep generic types stays cheap.
export interface SelectFiltered extends Request {
  maybeSingle(): Request;
  order(
    column: string,
    options?: { ascending?: boolean },
  ): {
    order(
      column: string,
      options?: { ascending?: boolean },
    ): {
      range(from: number, to: number): Request;
    };
  };
}

export interface TableQuery {
  select(columns?: string): { eq(column: string, value: unknown): SelectFiltered };
  insert(values: Row | Row[]): Write;
  update(values: Row): { eq(column: string, value: unknown): Write };
  upsert(values: Row | Row[], options?: { onConflict?: string }): Write;
  delete(): { eq(column: string, value: unknown): { in(column: string, values: readonly unknown[]): Request } };
}

export interface StoreClient {
  from(table: string): TableQuery;
  /** A procedure call with named arguments. */
  rpc(fn: string, args: Row): Request;
}

/**
 * View a backend client through the store's interface. The compiler cannot
 * finish the structural comparison with the client's deeply generic builder
 * types, so this is a checked-at-runtime-by-tests cast, not a wrapper: the
 * same object is returned.
 */
export function asStoreClient(client: {
  from(table: string): unknown;
  rpc(fn: string, args?: object): unknown;
}): StoreClient {
  return client as StoreClient;
}

/** The error's `message`, or the error itself as text. */
export function errorMessage(error: unknown): string {
  if (error && typeof error === "object" && "message" in error) return String((error as { message: unknown }).message);
  return String(error);
}

/** Await a request; a rejected promise counts as an error answer. */
export async function settle<T>(request: PromiseLike<QueryResult<T>>): Promise<QueryResult<T>> {
  try {
    const result = await request;
    return { data: result?.data ?? null, error: result?.error ?? null };
  } catch (error) {
    return { data: null, error: error ?? new Error("request failed") };
  }
}
