// "Latest answer wins" for the shared list's loads, with ticks in flight: a load read before a tick was
// stored would show the circle as it was. Every tick and every answer to a tick makes the loads begun
// so far late, so no answer to a load begun before the last tick's answer is taken.
import { useMemo, useRef } from "react";
import { useLatest } from "../backend/query";

export function useSharedListLoads() {
  const { begin, invalidate } = useLatest();
  const ticking = useRef(0);
  return useMemo(
    () => ({
      /** A check that is true while this load is the newest, no tick is on its way and the list is shown. */
      begin: () => {
        const isNewest = begin();
        return () => isNewest() && ticking.current === 0;
      },
      tickStarted: () => {
        ticking.current += 1;
        invalidate();
      },
      /** True when this was the last tick on its way: the list is then to be read again. */
      tickAnswered: () => {
        ticking.current -= 1;
        invalidate();
        return ticking.current === 0;
      },
    }),
    [begin, invalidate],
  );
}
