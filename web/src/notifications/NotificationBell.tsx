// The in-app inbox: a bell with an unread dot that opens a panel of the user's newest notifications.
import { Bell, BellRing } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useAuth } from "../session/AuthContext";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { pageNotificationClient, type NotificationClient } from "./calls";
import { formatRelativeTime, unreadCount } from "./records";
import { useNotificationList } from "./useNotificationList";

export interface NotificationBellProps {
  compact?: boolean;
}

interface Position {
  top: number;
  left?: number;
  right?: number;
}

export function NotificationBell({
  compact = false,
  client = pageNotificationClient,
}: NotificationBellProps & { client?: NotificationClient }) {
  const theme = useTheme();
  const userId = useAuth()?.user?.id;
  const { rows, loaded, markNotificationRead, markAllNotificationsRead } = useNotificationList(client, userId);
  const [open, setOpen] = useState(false);
  const [position, setPosition] = useState<Position | null>(null);
  const own = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const unread = unreadCount(rows);

  useLayoutEffect(() => {
    if (!open) {
      setPosition(null);
      return;
    }
    const measure = () => {
      const r = button.current?.getBoundingClientRect();
      if (!r) return;
      setPosition(
        compact ? { top: r.bottom + 8, right: window.innerWidth - r.right } : { top: r.bottom + 8, left: r.left },
      );
    };
    measure();
    window.addEventListener("resize", measure);
    window.addEventListener("scroll", measure, true);
    return () => {
      window.removeEventListener("resize", measure);
      window.removeEventListener("scroll", measure, true);
    };
  }, [open, compact]);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (!target) return;
      if (own.current?.contains(target) || target.closest("[data-notification-panel]")) return;
      setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open]);

  const size = compact ? 16 : 15;
  return (
    <div ref={own} className="relative">
      <button
        ref={button}
        type="button"
        aria-label="Notifications"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="relative p-1"
        style={{ color: theme.text, opacity: 0.6 }}
      >
        {unread > 0 ? <BellRing size={size} /> : <Bell size={size} />}
        {unread > 0 && (
          <span
            data-unread-dot=""
            className="absolute top-0 right-0 w-2 h-2 rounded-full"
            style={{ background: theme.accent }}
          />
        )}
      </button>
      {open && position && (
        <div
          data-notification-panel=""
          role="dialog"
          aria-label="Notifications"
          className="fixed overflow-y-auto rounded-sm"
          style={{
            ...position,
            zIndex: 50,
            width: 320,
            maxWidth: "85vw",
            maxHeight: 384,
            background: theme.panel,
            border: `1px solid ${withAlpha(theme.text, 0.12)}`,
            boxShadow: "0 8px 24px rgba(0,0,0,0.3)",
          }}
        >
          <div className="sticky top-0 flex items-center justify-between px-4 py-3" style={{ background: theme.panel }}>
            <span
              className="text-[10px] uppercase tracking-widest"
              style={{ fontFamily: fonts.mono, color: theme.accentSoft }}
            >
              Notifications
            </span>
            {unread > 0 && (
              <button
                type="button"
                className="text-[11px]"
                style={{ color: theme.accent }}
                onClick={markAllNotificationsRead}
              >
                Mark all read
              </button>
            )}
          </div>
          {!loaded ? (
            <p className="px-4 pb-4 text-sm" style={{ color: withAlpha(theme.text, 0.6) }}>
              Loading…
            </p>
          ) : rows.length === 0 ? (
            <p className="px-4 pb-4 text-sm" style={{ color: withAlpha(theme.text, 0.6) }}>
              Nothing yet.
            </p>
          ) : (
            rows.map((row) => (
              <button
                key={row.id}
                type="button"
                data-notification-row={row.read ? "read" : "unread"}
                onClick={() => markNotificationRead(row.id)}
                className="w-full text-left px-4 py-3 flex gap-2"
                style={{ background: row.read ? "transparent" : withAlpha(theme.accent, 0.06), color: theme.text }}
              >
                {!row.read && (
                  <span className="mt-1.5 w-1.5 h-1.5 rounded-full shrink-0" style={{ background: theme.accent }} />
                )}
                <span className="min-w-0">
                  <span className="block text-sm" style={{ opacity: row.read ? 0.6 : 1 }}>
                    {row.title}
                  </span>
                  {row.body && (
                    <span className="block text-xs" style={{ color: withAlpha(theme.text, 0.7) }}>
                      {row.body}
                    </span>
                  )}
                  <span
                    className="block text-[10px]"
                    style={{ fontFamily: fonts.mono, color: withAlpha(theme.text, 0.5) }}
                  >
                    {formatRelativeTime(row.created_at)}
                  </span>
                </span>
              </button>
            ))
          )}
        </div>
      )}
    </div>
  );
}
