import type { ReactNode } from "react";
import { LogOut } from "lucide-react";
import { Avatar } from "../profile/Avatar";
import { Clock } from "../ui/Clock";
import { GlobalStyles } from "../ui/GlobalStyles";
import { pageBackground } from "./background";
import { ThemeContext } from "../ui/ThemeContext";
import { withAlpha, type Theme } from "../ui/theme";
import type { ScreenId } from "../ui/navigation";
import { isNavActive, navEntries } from "./features";
import { HiddenScrollbarStyles } from "./HiddenScrollbarStyles";
import type { NotificationBellProps } from "../notifications/NotificationBell";
import type { ComponentType } from "react";

export interface LayoutProps {
  theme: Theme;
  screen: ScreenId;
  setScreen: (screen: ScreenId) => void;
  name: string;
  avatarUrl: string;
  avatarChoice: string | null;
  timezone: string;
  signOut: () => void;
  NotificationBell: ComponentType<NotificationBellProps>;
  children: ReactNode;
}

export function Layout(props: LayoutProps) {
  const { theme, screen, setScreen, name, avatarUrl, avatarChoice, timezone, signOut, NotificationBell } = props;
  const wordmark = { fontFamily: "Playfair Display, serif", fontWeight: 800, color: theme.accentSoft };
  return (
    <ThemeContext.Provider value={theme}>
      <div
        className="min-h-screen w-full flex"
        style={{ fontFamily: "Jost, sans-serif", background: pageBackground(theme), color: theme.text }}
      >
        <GlobalStyles />
        <HiddenScrollbarStyles />
        <aside
          data-testid="sidebar"
          className="hidden md:flex flex-col w-56 shrink-0 h-[100dvh] sticky top-0 overflow-y-auto px-4 py-6"
          style={{ background: theme.panel, borderRight: `1px solid ${withAlpha(theme.text, 0.08)}` }}
        >
          <div className="mb-5">
            <div className="text-2xl leading-none" style={wordmark}>
              vantry
            </div>
            <div className="text-[10px] mt-1" style={{ color: theme.text, opacity: 0.4, letterSpacing: "0.08em" }}>
              by coravel co
            </div>
          </div>
          <div className="flex items-start justify-between mb-5">
            <Clock timezone={timezone} />
            <NotificationBell />
          </div>
          <button
            type="button"
            onClick={() => setScreen("profile")}
            className="flex items-center gap-2.5 mb-5 text-left min-w-0"
          >
            <Avatar avatarUrl={avatarUrl} avatarChoice={avatarChoice} name={name} sizeClass="w-9 h-9 text-sm" />
            <span className="truncate text-sm" style={{ color: theme.text }}>
              {name}
            </span>
          </button>
          <nav aria-label="Main" className="flex flex-col gap-0.5">
            {navEntries.map((item) => {
              const active = isNavActive(item.id, screen);
              const Icon = item.icon;
              return (
                <button
                  key={item.id}
                  type="button"
                  aria-current={active ? "page" : undefined}
                  onClick={() => setScreen(item.id)}
                  className="flex items-center gap-3 px-3 py-2 text-sm text-left rounded-sm transition-colors"
                  style={
                    active
                      ? {
                          background: withAlpha(theme.accent, 0.12),
                          color: theme.accentSoft,
                          opacity: 1,
                          borderLeft: `2px solid ${theme.accent}`,
                        }
                      : {
                          background: "transparent",
                          color: theme.text,
                          opacity: 0.6,
                          borderLeft: "2px solid transparent",
                        }
                  }
                >
                  <Icon size={15} />
                  {item.label}
                </button>
              );
            })}
          </nav>
          <div className="mt-auto pt-6">
            <button
              type="button"
              onClick={() => signOut()}
              className="flex items-center gap-1 text-xs"
              style={{ color: theme.text, opacity: 0.4, fontFamily: "DM Mono, monospace" }}
            >
              <LogOut size={12} /> Sign out
            </button>
          </div>
        </aside>
        <div className="flex-1 min-w-0 pb-20 md:pb-0">
          <header
            data-testid="mobile-header"
            className="md:hidden flex items-center justify-between px-4 py-3"
            style={{ background: theme.panel, borderBottom: `1px solid ${withAlpha(theme.text, 0.08)}` }}
          >
            <div>
              <div className="text-xl leading-none" style={wordmark}>
                vantry
              </div>
              <Clock timezone={timezone} compact />
            </div>
            <div className="flex items-center gap-3">
              <NotificationBell compact />
              <button type="button" aria-label="Profile" onClick={() => setScreen("profile")}>
                <Avatar avatarUrl={avatarUrl} avatarChoice={avatarChoice} name={name} sizeClass="w-8 h-8 text-sm" />
              </button>
            </div>
          </header>
          {props.children}
        </div>
        <nav
          aria-label="Bottom"
          data-testid="bottom-bar"
          className="md:hidden fixed bottom-0 left-0 right-0 z-40 flex overflow-x-auto"
          style={{ background: theme.panel, borderTop: `1px solid ${withAlpha(theme.text, 0.1)}` }}
        >
          {navEntries.map((item) => {
            const active = isNavActive(item.id, screen);
            const Icon = item.icon;
            return (
              <button
                key={item.id}
                type="button"
                aria-current={active ? "page" : undefined}
                onClick={() => setScreen(item.id)}
                className="flex flex-col items-center gap-1 px-3 py-2.5 shrink-0 min-w-[64px]"
                style={active ? { color: theme.accent, opacity: 1 } : { color: theme.text, opacity: 0.5 }}
              >
                <Icon size={17} />
                <span className="font-mono uppercase text-[9px]">{item.label}</span>
              </button>
            );
          })}
        </nav>
      </div>
    </ThemeContext.Provider>
  );
}
