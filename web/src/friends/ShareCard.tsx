import { useEffect, useRef, useState } from "react";
import { UserPlus, X } from "lucide-react";
import { publicOrigin } from "../backend/settings";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";

export const LINK_COPIED_MS = 2500;

/** The product's web address: the build setting, else the address invite links start from. */
export function siteAddress(configured: unknown = import.meta.env.VITE_SITE_ADDRESS): string {
  const value = typeof configured === "string" ? configured.trim() : "";
  return value || publicOrigin();
}

export const shareMessage = {
  title: "Vantry by Coravel Co.",
  text: "I've been using this to run my day — you'd like it.",
} as const;

export interface ShareCardProps {
  onDismiss: () => void;
  /** The browser's share sheet and clipboard; tests pass their own. */
  share?: ((data: ShareData) => Promise<void>) | null;
  writeClipboard?: ((text: string) => Promise<void>) | null;
}

function browserShare(): ((data: ShareData) => Promise<void>) | null {
  const nav = typeof navigator !== "undefined" ? navigator : undefined;
  return nav && typeof nav.share === "function" ? (data) => nav.share(data) : null;
}

function browserClipboard(): ((text: string) => Promise<void>) | null {
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  return clipboard?.writeText ? (text) => clipboard.writeText(text) : null;
}

export function ShareCard({ onDismiss, share = browserShare(), writeClipboard = browserClipboard() }: ShareCardProps) {
  const theme = useTheme();
  const [linkCopied, setLinkCopied] = useState(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);

  const shareProduct = async () => {
    const link = siteAddress();
    if (share) {
      try {
        await share({ ...shareMessage, url: link });
      } catch {
        // A cancelled or refused sheet changes nothing.
      }
      return;
    }
    if (!writeClipboard) return;
    try {
      await writeClipboard(link);
    } catch {
      return;
    }
    setLinkCopied(true);
    timers.current.push(setTimeout(() => setLinkCopied(false), LINK_COPIED_MS));
  };

  return (
    <div
      data-share-card=""
      className="flex items-start gap-3 p-4 rounded-sm mb-6"
      style={{ background: withAlpha(theme.accent, 0.08), border: `1px solid ${withAlpha(theme.accent, 0.3)}` }}
    >
      <UserPlus size={16} style={{ color: theme.accent }} className="shrink-0 mt-0.5" />
      <div className="flex-1 min-w-0">
        <p className="text-sm" style={{ color: theme.text }}>
          Know someone who'd like this? Invite them to Vantry.
        </p>
        <button
          type="button"
          onClick={() => void shareProduct()}
          className="mt-1 text-[11px] uppercase tracking-widest font-mono"
          style={{ color: theme.accentSoft }}
        >
          {linkCopied ? "Link copied" : "Share Vantry"}
        </button>
      </div>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={onDismiss}
        className="shrink-0"
        style={{ color: withAlpha(theme.text, 0.5) }}
      >
        <X size={14} />
      </button>
    </div>
  );
}
