// The one way the social features read the backend: read, drop late answers, report failure.
import { useCallback, useEffect, useRef } from "react";
import { settle, type QueryResult } from "../store/client";

export { settle };
export type Answer<T = unknown> = QueryResult<T>;

/**
 * Numbers the reads of one kind: `begin()` hands back a check that is true while that read is still
 * the newest one begun and the component is mounted. `invalidate()` makes every read begun so far late.
 */
export function useLatest() {
  const seq = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const begin = useCallback(() => {
    const n = ++seq.current;
    return () => mounted.current && n === seq.current;
  }, []);
  const invalidate = useCallback(() => {
    seq.current += 1;
  }, []);
  return { begin, invalidate };
}

export interface ReadHandlers<T> {
  /** The rows (or value) of a successful answer that is still current. */
  onData: (data: T) => void;
  /** A failed answer that is still current; by default only logged as "<label> failed:". */
  onError?: (error: unknown) => void;
  label: string;
}

/**
 * Runs `read` whenever `deps` change (nothing when it is null): the answer of a read that a newer
 * one or an unmount has overtaken is dropped; a failure, thrown or answered, is logged and reported.
 */
export function useRead<T>(
  read: (() => PromiseLike<Answer<T>>) | null,
  handlers: ReadHandlers<T>,
  deps: readonly unknown[],
): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  useEffect(() => {
    if (!read) return;
    let current = true;
    void settle(Promise.resolve().then(read)).then(({ data, error }) => {
      if (!current) return;
      const h = latest.current;
      if (error) reportFailure(h, error);
      else h.onData(data as T);
    });
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the caller names the inputs the read depends on
  }, deps);
}

function reportFailure<T>(h: ReadHandlers<T>, error: unknown) {
  console.error(`${h.label} failed:`, error);
  h.onError?.(error);
}
