import { useEffect, useRef, useState } from "react";
import type { InitialData, LoadInitialData } from "../backend/dataSource";
import type { DateKey } from "../store/dates";

/**
 * The first load: once per mount and user, and again on each retry after a failed profile read.
 * `apply` receives what was read, or a failed profile when the load itself failed.
 */
export function useFirstLoad(
  userId: string | undefined,
  today: DateKey,
  load: LoadInitialData,
  apply: (data: InitialData) => void,
) {
  const [loaded, setLoaded] = useState(false);
  // A failed profile read must neither start onboarding nor overwrite the stored profile.
  const [profileFailed, setProfileFailed] = useState(false);
  const started = useRef(false);
  const [round, setRound] = useState(0);
  const finish = (data: InitialData) => {
    apply(data);
    setProfileFailed(!!data.profileFailed);
    setLoaded(true);
  };
  useEffect(() => {
    if (!userId || started.current) return;
    started.current = true;
    let alive = true;
    load(userId, { today, isActive: () => alive }).then(
      (data) => {
        if (alive) finish(data);
      },
      (error) => {
        console.error("initial load failed:", error);
        if (alive) finish({ profile: null, profileFailed: true });
      },
    );
    return () => {
      alive = false;
      // Under strict mode's test remount the effect runs again; let it start afresh.
      started.current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs per user and per retry only
  }, [userId, round]);
  const retry = () => {
    // Back to the loading screen: the syncs and the save stop, and start again on what this round reads.
    started.current = false;
    setLoaded(false);
    setRound((n) => n + 1);
  };
  return { loaded, profileFailed, retry };
}
