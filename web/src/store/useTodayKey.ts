// Today's key as React state, advanced at local midnight so every figure
// derived from it moves to the new day together.
import { useEffect, useState } from "react";
import { type DateKey, msUntilNextMidnight, todayKey } from "./dates";

export function useTodayKey(now: () => Date = () => new Date()): DateKey {
  const [state, setState] = useState(() => ({ key: todayKey(now()), tick: 0 }));
  useEffect(() => {
    // A timer may fire a little early or (after sleep) late; re-read the clock
    // and re-arm either way.
    const id = setTimeout(
      () => setState((s) => ({ key: todayKey(now()), tick: s.tick + 1 })),
      msUntilNextMidnight(now()) + 25,
    );
    return () => clearTimeout(id);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the clock is read when the timer fires; re-arming on a new function would reset the wait
  }, [state.tick]);
  return state.key;
}
