// The signed-in user's access token for change feeds (their own row rules decide what they see).
import { useEffect, useState } from "react";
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
