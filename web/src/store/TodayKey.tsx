// The one today key App holds (it advances at local midnight), handed to the
// screens so every day-based text agrees with App's figures. Outside App the
// screens keep their own.
import { createContext, useContext } from "react";
import type { DateKey } from "./dates";
import { useTodayKey } from "./useTodayKey";

export const TodayKeyContext = createContext<DateKey | null>(null);

export function useSharedTodayKey(): DateKey {
  const shared = useContext(TodayKeyContext);
  const own = useTodayKey();
  return shared ?? own;
}
