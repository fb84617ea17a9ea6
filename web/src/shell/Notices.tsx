import { useState } from "react";

// The shell's own notices about the first load and refused changes.

const banner = "mx-4 mt-4 flex flex-wrap items-center justify-between gap-3 rounded-sm px-4 py-3 md:mx-8";
const bannerColours = { background: "#2A1F1A", color: "#F2E7DA", fontFamily: "Jost, sans-serif" };
const buttonClass = "px-4 py-2 text-xs uppercase tracking-widest rounded-sm";
const filledButton = { background: "#C09373", color: "#1B1716", fontFamily: "DM Mono, monospace" };

export function CollectionsUnavailable({ labels, onRetry }: { labels: string[]; onRetry: () => Promise<unknown> }) {
  // Until a collection is read it is neither shown as empty without a word nor synced.
  const [retrying, setRetrying] = useState(false);
  return (
    <div role="alert" className={banner} style={bannerColours}>
      <p className="text-sm" style={{ color: "#E0A9A9" }}>
        Your {joinLabels(labels)} could not be loaded.
      </p>
      <button
        type="button"
        disabled={retrying}
        onClick={async () => {
          setRetrying(true);
          try {
            await onRetry();
          } finally {
            setRetrying(false);
          }
        }}
        className={buttonClass}
        style={filledButton}
      >
        Retry
      </button>
    </div>
  );
}

export function ChangesRefused({ labels, onDismiss }: { labels: string[]; onDismiss: () => void }) {
  // A refused change is not kept for a retry: say so, since what was typed is no longer shown.
  return (
    <div role="alert" className={banner} style={bannerColours}>
      <p className="text-sm" style={{ color: "#E0A9A9" }}>
        A change to your {joinLabels(labels)} could not be saved.
      </p>
      <button
        type="button"
        onClick={onDismiss}
        className={buttonClass}
        style={{ border: "1px solid #C09373", color: "#F2E7DA", fontFamily: "DM Mono, monospace" }}
      >
        Dismiss
      </button>
    </div>
  );
}

export function joinLabels(labels: string[]): string {
  if (labels.length <= 1) return labels[0] ?? "";
  return `${labels.slice(0, -1).join(", ")} and ${labels[labels.length - 1]}`;
}

export function ProfileUnavailable({ onRetry, onSignOut }: { onRetry: () => void; onSignOut: () => void }) {
  // Shown instead of onboarding when the profile could not be read; the retry runs the first load again.
  // A session the backend no longer accepts never reads it, so signing out is always offered too.
  return (
    <div
      className="min-h-screen flex flex-col items-center justify-center gap-4 p-6 text-center"
      style={{ background: "#1B1716", color: "#F2E7DA", fontFamily: "Jost, sans-serif" }}
    >
      <p className="text-sm" style={{ color: "#E0A9A9" }}>
        Your profile could not be loaded.
      </p>
      <button type="button" onClick={onRetry} className={buttonClass} style={filledButton}>
        Retry
      </button>
      <button type="button" onClick={onSignOut} className="text-xs" style={{ color: "#F2E7DA", opacity: 0.5 }}>
        Sign out
      </button>
    </div>
  );
}
