// The chat screen's left pane: who and what one can chat with, by section.
import { useState } from "react";
import { Share2, UserPlus, Users, type LucideIcon } from "lucide-react";
import { ShareCard } from "../friends/ShareCard";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { friendLabel, friendRowId, groupRowId, listRowId } from "./conversations";
import { eyebrowClass } from "./looks";
import type { Conversations } from "./useConversations";

interface RowEntry {
  id: string;
  icon: LucideIcon;
  label: string;
  onClick: () => void;
}

export function ConversationList({ chats }: { chats: Conversations }) {
  const theme = useTheme();
  const [shareCardDismissed, setShareCardDismissed] = useState(false);
  const section = (title: string, empty: string, rows: RowEntry[]) => (
    <ConversationSection
      title={title}
      empty={empty}
      rows={rows}
      activeRowId={chats.activeRowId}
      openingRowId={chats.openingRowId}
    />
  );
  return (
    <>
      <div className={eyebrowClass} style={{ color: theme.accentSoft }}>
        Stay In Touch
      </div>
      <h1 className="text-[24px] mb-4" style={{ fontFamily: fonts.heading, color: theme.text }}>
        Chat
      </h1>
      {!shareCardDismissed && <ShareCard onDismiss={() => setShareCardDismissed(true)} />}
      {chats.loading ? (
        <p className="text-[13px] mt-6" style={{ color: withAlpha(theme.text, 0.4) }}>
          Loading…
        </p>
      ) : (
        <>
          {section(
            "Groups",
            "No groups yet.",
            chats.groups.map((g) => ({
              id: groupRowId(g),
              icon: Users,
              label: g.name,
              onClick: () => void chats.openGroup(g),
            })),
          )}
          {section(
            "Shared Lists",
            "No shared lists yet.",
            chats.lists.map((l) => ({
              id: listRowId(l),
              icon: Share2,
              label: l.list_name,
              onClick: () => void chats.openList(l),
            })),
          )}
          {section(
            "Friends",
            "No friends yet.",
            chats.friends.map((f) => ({
              id: friendRowId(f),
              icon: UserPlus,
              label: friendLabel(f),
              onClick: () => void chats.openFriend(f),
            })),
          )}
        </>
      )}
    </>
  );
}

function ConversationSection({
  title,
  empty,
  rows,
  activeRowId,
  openingRowId,
}: {
  title: string;
  empty: string;
  rows: RowEntry[];
  activeRowId: string | null;
  openingRowId: string | null;
}) {
  const theme = useTheme();
  return (
    <section aria-label={title} className="mt-6">
      <div className={`${eyebrowClass} mb-2`} style={{ color: theme.accentSoft }}>
        {title}
      </div>
      {rows.length === 0 ? (
        <p className="text-[13px]" style={{ color: withAlpha(theme.text, 0.4) }}>
          {empty}
        </p>
      ) : (
        rows.map((r) => (
          <ConversationRow key={r.id} {...r} active={activeRowId === r.id} opening={openingRowId === r.id} />
        ))
      )}
    </section>
  );
}

function ConversationRow({
  id,
  icon: Icon,
  label,
  onClick,
  active,
  opening,
}: RowEntry & { active: boolean; opening: boolean }) {
  const theme = useTheme();
  return (
    <button
      type="button"
      data-row-id={id}
      onClick={onClick}
      disabled={opening}
      className="w-full flex items-center gap-3 px-2 py-2 rounded-sm text-left"
      style={{ background: active ? withAlpha(theme.accent, 0.12) : "transparent", opacity: opening ? 0.5 : 1 }}
    >
      <span
        className="shrink-0 w-7 h-7 rounded-full flex items-center justify-center"
        style={{ background: withAlpha(theme.accent, 0.15) }}
      >
        <Icon size={13} color={theme.accent} />
      </span>
      <span className="text-[14px] truncate" style={{ color: active ? theme.accentSoft : withAlpha(theme.text, 0.85) }}>
        {label}
      </span>
    </button>
  );
}
