import { useEffect, useRef, useState } from "react";
import { Share2, UserPlus, Users, type LucideIcon } from "lucide-react";
import { ShareCard } from "../friends/ShareCard";
import type { Friend } from "../friends/records";
import { useAuth } from "../session/AuthContext";
import { backendClient } from "../backend/backendClient";
import type { ChatScreenProps } from "../shell/screens";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { ChatThread } from "./ChatThread";
import type { Conversation, ConversationKind } from "./records";

interface GroupEntry {
  id: string;
  name: string;
}

interface ListEntry {
  owner_id: string;
  owner_name: string;
  list_type: string;
  list_key: string;
  list_name: string;
}

const eyebrowClass = "text-[10px] uppercase tracking-widest font-mono";

export const groupRowId = (g: GroupEntry) => `group-${g.id}`;
export const listRowId = (l: ListEntry) => `list-${l.owner_id}-${l.list_type}-${l.list_key}`;
export const friendRowId = (f: Friend) => `friend-${f.friend_id}`;
const friendLabel = (f: Friend) => (f.nickname ? f.nickname : f.name);

/** One row per list, the first of each owner, type and key, in the backend's order. */
export function distinctLists(rows: readonly ListEntry[]): ListEntry[] {
  const seen = new Set<string>();
  return rows.filter((r) => {
    const key = JSON.stringify([r.owner_id, r.list_type, r.list_key]);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

// A failed call leaves its section empty.
async function rowsOf<T>(call: PromiseLike<{ data: unknown; error: unknown }>): Promise<T[]> {
  try {
    const { data, error } = await call;
    return !error && Array.isArray(data) ? (data as T[]) : [];
  } catch {
    return [];
  }
}

export function ConversationRow({
  id,
  icon: Icon,
  label,
  onClick,
  active,
  opening,
}: {
  id: string;
  icon: LucideIcon;
  label: string;
  onClick: () => void;
  active: boolean;
  opening: boolean;
}) {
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
      <span
        className="text-[14px] truncate"
        style={{ color: active ? theme.accentSoft : withAlpha(theme.text, 0.85) }}
      >
        {label}
      </span>
    </button>
  );
}

export function ChatScreen({ name, openListInvite }: ChatScreenProps) {
  const theme = useTheme();
  const userId = useAuth()?.user?.id;
  const [loading, setLoading] = useState(true);
  const [groupEntries, setGroupEntries] = useState<GroupEntry[]>([]);
  const [listEntries, setListEntries] = useState<ListEntry[]>([]);
  const [friendEntries, setFriendEntries] = useState<Friend[]>([]);
  const [openingRowId, setOpeningRowId] = useState<string | null>(null);
  const [shareCardDismissed, setShareCardDismissed] = useState(false);
  const [conversation, setConversation] = useState<Conversation | null>(null);
  const [activeRowId, setActiveRowId] = useState<string | null>(null);
  const lastClicked = useRef<string | null>(null);

  useEffect(() => {
    if (!userId) return;
    let alive = true;
    setLoading(true);
    void Promise.all([
      rowsOf<{ group_id: string; groups: { name?: string } | null }>(
        backendClient.from("group_members").select("group_id, groups(name)").eq("user_id", userId),
      ),
      rowsOf<ListEntry>(
        backendClient
          .from("list_shares")
          .select("owner_id, owner_name, list_type, list_key, list_name")
          .or(`owner_id.eq.${userId},shared_with_id.eq.${userId}`),
      ),
      rowsOf<Friend>(backendClient.rpc("list_friends")),
    ]).then(([groups, shares, friends]) => {
      if (!alive) return;
      setGroupEntries(groups.map((g) => ({ id: g.group_id, name: g.groups?.name || "Group" })));
      setListEntries(distinctLists(shares));
      setFriendEntries(friends);
      setLoading(false);
    });
    return () => {
      alive = false;
    };
  }, [userId]);

  // Only the last clicked row opens; an earlier row's late reply is dropped.
  const open = async (
    rowId: string,
    kind: ConversationKind,
    label: string,
    failure: string,
    call: () => PromiseLike<{ data: unknown; error: unknown }>,
  ) => {
    lastClicked.current = rowId;
    setOpeningRowId(rowId);
    let answer: { data: unknown; error: unknown };
    try {
      answer = await call();
    } catch (error) {
      answer = { data: null, error };
    }
    setOpeningRowId((current) => (current === rowId ? null : current));
    if (lastClicked.current !== rowId) return;
    if (answer.error || typeof answer.data !== "string") {
      console.error(failure, answer.error ?? "no conversation id");
      return;
    }
    setActiveRowId(rowId);
    setConversation({ id: answer.data, kind, label });
  };

  const openGroupChat = (g: GroupEntry) =>
    open(groupRowId(g), "group", g.name, "open group chat failed:", () =>
      backendClient.rpc("get_or_create_group_conversation", { gid: g.id }),
    );
  const openListChat = (l: ListEntry) =>
    open(listRowId(l), "list", l.list_name, "open list chat failed:", () =>
      backendClient.rpc("get_or_create_list_conversation", {
        p_owner: l.owner_id,
        p_type: l.list_type,
        p_key: l.list_key,
        p_name: l.list_name,
      }),
    );
  const openFriendChat = (f: Friend) =>
    open(friendRowId(f), "friend", friendLabel(f), "open friend chat failed:", () =>
      backendClient.rpc("get_or_create_friend_conversation", { p_other: f.friend_id }),
    );

  const section = (title: string, empty: string, rows: { id: string; icon: LucideIcon; label: string; onClick: () => void }[]) => (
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

  const onBack = () => {
    setConversation(null);
    setActiveRowId(null);
  };

  return (
    <div className="flex w-full" style={{ height: "100dvh" }}>
      <div
        className={`${conversation ? "hidden md:block" : "block"} w-full md:w-[320px] md:shrink-0 overflow-y-auto p-5`}
        style={{ borderRight: `1px solid ${withAlpha(theme.text, 0.1)}` }}
      >
        <div className={eyebrowClass} style={{ color: theme.accentSoft }}>
          Stay In Touch
        </div>
        <h1 className="text-[24px] mb-4" style={{ fontFamily: fonts.heading, color: theme.text }}>
          Chat
        </h1>
        {!shareCardDismissed && <ShareCard onDismiss={() => setShareCardDismissed(true)} />}
        {loading ? (
          <p className="text-[13px] mt-6" style={{ color: withAlpha(theme.text, 0.4) }}>
            Loading…
          </p>
        ) : (
          <>
            {section(
              "Groups",
              "No groups yet.",
              groupEntries.map((g) => ({ id: groupRowId(g), icon: Users, label: g.name, onClick: () => void openGroupChat(g) })),
            )}
            {section(
              "Shared Lists",
              "No shared lists yet.",
              listEntries.map((l) => ({ id: listRowId(l), icon: Share2, label: l.list_name, onClick: () => void openListChat(l) })),
            )}
            {section(
              "Friends",
              "No friends yet.",
              friendEntries.map((f) => ({
                id: friendRowId(f),
                icon: UserPlus,
                label: friendLabel(f),
                onClick: () => void openFriendChat(f),
              })),
            )}
          </>
        )}
      </div>
      <div className={`${conversation ? "flex" : "hidden md:flex"} flex-1 min-w-0 flex-col`}>
        {conversation ? (
          <ChatThread
            key={conversation.id}
            conversation={conversation}
            name={name}
            openListInvite={openListInvite}
            onBack={onBack}
          />
        ) : (
          <div className="flex-1 flex items-center justify-center">
            <p className="text-[14px]" style={{ color: withAlpha(theme.text, 0.35) }}>
              Pick a conversation to start chatting.
            </p>
          </div>
        )}
      </div>
    </div>
  );
}
