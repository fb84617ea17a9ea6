import { useEffect, useState, type ComponentType } from "react";
import { Crown } from "lucide-react";
import { useTheme } from "./ThemeContext";

/** A screen whose code arrives in a chunk of its own, fetched when first opened or by `preload`. */
export interface LazyScreen {
  (): JSX.Element;
  preload: () => Promise<void>;
}

/**
 * Wraps a screen module's import. The first opening shows the loading mark until the chunk is in;
 * a chunk that cannot be fetched shows the screen's error state, whose Retry loads the page again
 * (a browser keeps a failed module import failed for the page's life) and reopens this screen.
 */
export function lazyScreen(load: () => Promise<ComponentType>): LazyScreen {
  let screen: ComponentType | null = null;
  let pending: Promise<ComponentType> | null = null;
  const fetchOnce = () => {
    pending ??= load().then(
      (loaded) => (screen = loaded),
      (error: unknown) => {
        pending = null;
        throw error;
      },
    );
    return pending;
  };
  function Lazy() {
    const [, setArrived] = useState(0);
    const [failed, setFailed] = useState(false);
    useEffect(() => {
      if (screen) return;
      let alive = true;
      fetchOnce().then(
        () => alive && setArrived((n) => n + 1),
        (error: unknown) => {
          console.error("screen load failed:", error);
          if (alive) setFailed(true);
        },
      );
      return () => {
        alive = false;
      };
    }, []);
    if (screen) {
      const Screen = screen;
      return <Screen />;
    }
    return failed ? <ScreenLoadFailed /> : <ScreenLoading />;
  }
  Lazy.preload = () =>
    fetchOnce().then(
      () => undefined,
      () => undefined,
    );
  return Lazy;
}

function ScreenLoading() {
  const theme = useTheme();
  return (
    <div data-screen-loading="" className="flex justify-center p-10">
      <Crown size={22} color={theme.accent} className="animate-pulse" />
    </div>
  );
}

function ScreenLoadFailed() {
  const theme = useTheme();
  return (
    <div role="alert" className="p-6 text-sm space-y-3" style={{ color: "#E0A9A9" }}>
      <p>This screen could not be loaded.</p>
      <button
        type="button"
        onClick={() => window.location.reload()}
        className="px-4 py-2 text-xs uppercase tracking-widest rounded-sm"
        style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: "DM Mono, monospace" }}
      >
        Retry
      </button>
    </div>
  );
}
