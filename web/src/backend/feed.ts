// The signed-in user's access token for change feeds (their own row rules decide what they see), and
// the one "latest answer wins" counter for loads that may overlap.
import { useEffect, useRef, useState } from "react";
import { backendClient } from "./backendClient";
import type { FeedClient } from "../store/changeFeed";

export const feedClient = backendClient as unknown as FeedClient;

export function useAccessToken(userId: string | null | undefined): string | null {
  const [token, setToken] = useState<string | null>(null);
  useEffect(() => {
    if (!userId) {
      setToken(null);
      return;
    }
    let alive = true;
    const auth = backendClient.auth;
    Promise.resolve(auth.getSession?.()).then(
      (answer) => {
        if (alive) setToken(answer?.data?.session?.access_token ?? null);
      },
      () => undefined,
    );
    const sub = auth.onAuthStateChange?.((_event, session) => {
      if (alive) setToken(session?.access_token ?? null);
    });
    return () => {
      alive = false;
      sub?.data?.subscription?.unsubscribe();
    };
  }, [userId]);
  return token;
}

/**
 * Numbers loads; `isLatest(n)` is false once a newer load has started, and while a tick is on its way:
 * a read made before the tick was stored would show the circle as it was. Every tick and every answer
 * to a tick starts a new number, so no answer to a load begun before the last tick's answer is taken;
 * `tickAnswered()` says when the last tick has answered and the list is to be read again.
 */
export function useLoadCounter() {
  const seq = useRef(0);
  const ticking = useRef(0);
  return {
    next: () => ++seq.current,
    isLatest: (n: number) => n === seq.current && ticking.current === 0,
    tickStarted: () => {
      ticking.current += 1;
      seq.current += 1;
    },
    tickAnswered: () => {
      ticking.current -= 1;
      seq.current += 1;
      return ticking.current === 0;
    },
  };
}
