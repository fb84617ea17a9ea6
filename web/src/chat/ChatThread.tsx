import { useEffect, useRef, useState, type CSSProperties } from "react";
import { Check, ChevronLeft, FileText, Pencil, Share2, Trash2, X } from "lucide-react";
import { useAuth } from "../session/AuthContext";
import { backendClient } from "../backend/backendClient";
import { feedClient, useAccessToken } from "../backend/feed";
import { useChangeFeed, type FeedEvent } from "../store/changeFeed";
import { PAGE_SIZE, readAllPages } from "../store/firstLoad";
import { Avatar } from "../ui/Avatar";
import { fonts } from "../ui/looks";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { Composer } from "./Composer";
import type { Conversation, Message, Participant } from "./records";
import { applyFeedEvent, attachmentLook, canEditMessage, mergeLoaded, startsRun } from "./thread";
import { maxLengths } from "../ui/bounds";

export interface ChatThreadProps {
  conversation: Conversation;
  name: string;
  onBack: () => void;
  openListInvite: (inviteId: string) => void;
}

function bubble(theme: Theme, own: boolean, outlined = false): CSSProperties {
  return {
    background: own ? theme.accent : theme.panel2,
    color: own ? theme.textOnAccent : theme.text,
    border: outlined ? `1px solid ${withAlpha(own ? theme.textOnAccent : theme.text, 0.2)}` : undefined,
  };
}

// The whole thread, oldest first, through as many pages as it takes.
function readThread(conversationId: string) {
  return readAllPages<Message>(
    (from, to) =>
      backendClient
        .from("messages")
        .select("*")
        .eq("conversation_id", conversationId)
        .order("created_at", { ascending: true })
        .order("id", { ascending: true })
        .range(from, to),
    PAGE_SIZE,
    "messages",
  );
}

// The thread of one conversation; the chat screen keys it by the conversation's id, so nothing of
// one conversation (typed text, an edit, a chosen file) follows into another.
export function ChatThread({ conversation, name, onBack, openListInvite }: ChatThreadProps) {
  const theme = useTheme();
  const userId = useAuth()?.user?.id;
  const token = useAccessToken(userId);
  const [messageList, setMessageList] = useState<readonly Message[]>([]);
  const [participants, setParticipants] = useState<ReadonlyMap<string, Participant>>(new Map());
  const [loading, setLoading] = useState(true);
  const [editingMessageId, setEditingMessageId] = useState<string | null>(null);
  const [editText, setEditText] = useState("");
  const endMarkerRef = useRef<HTMLDivElement>(null);
  // While the first load is out, what the feed brings is kept to be merged with its answer.
  const loadingRef = useRef(true);
  const updatedMeanwhile = useRef<Message[]>([]);
  const deletedMeanwhile = useRef(new Set<string>());
  const id = conversation.id;

  useEffect(() => {
    let alive = true;
    const messages = readThread(id).then((read) => (read.ok ? read.rows : []));
    const people = Promise.resolve(backendClient.rpc("conversation_participant_names", { cid: id })).then(
      ({ data, error }) => (!error && Array.isArray(data) ? (data as Participant[]) : []),
      () => [] as Participant[],
    );
    void Promise.all([messages, people]).then(([rows, names]) => {
      if (!alive) return;
      loadingRef.current = false;
      const meanwhile = updatedMeanwhile.current.filter((m) => !deletedMeanwhile.current.has(m.id));
      setMessageList((received) => mergeLoaded(rows, [...received, ...meanwhile], deletedMeanwhile.current));
      setParticipants(new Map(names.map((p) => [p.user_id, p])));
      setLoading(false);
    });
    return () => {
      alive = false;
    };
  }, [id]);

  useChangeFeed(feedClient, {
    enabled: !!userId,
    table: "messages",
    filter: `conversation_id=eq.${id}`,
    token,
    onChange: (event: FeedEvent) => {
      if (event.eventType === "DELETE" && typeof event.old?.id === "string") deletedMeanwhile.current.add(event.old.id);
      if (loadingRef.current && event.eventType === "UPDATE" && event.new && typeof event.new.id === "string")
        updatedMeanwhile.current.push(event.new as unknown as Message);
      setMessageList((list) => applyFeedEvent(list, event));
    },
    // What was committed while the channel was down (or before its first join) is read again.
    onJoin: () => {
      void readThread(id).then((read) => {
        if (!read.ok) return;
        // Answered before the first load: that load's read may be older, so these are merged into it.
        if (loadingRef.current) updatedMeanwhile.current.push(...read.rows);
        else setMessageList((list) => mergeLoaded(read.rows, list, deletedMeanwhile.current));
      });
    },
  });

  useEffect(() => {
    endMarkerRef.current?.scrollIntoView?.({ behavior: "smooth" });
  }, [messageList.length]);

  const startEdit = (m: Message) => {
    setEditingMessageId(m.id);
    setEditText(m.body);
  };
  const cancelEdit = () => {
    setEditingMessageId(null);
    setEditText("");
  };

  const saveEdit = async (messageId: string) => {
    const body = editText.trim();
    if (!body) return;
    let answer: { data: unknown; error: unknown };
    try {
      answer = await backendClient
        .from("messages")
        .update({ body, edited_at: new Date().toISOString() })
        .eq("id", messageId)
        .select();
    } catch (error) {
      answer = { data: null, error };
    }
    if (answer.error || !Array.isArray(answer.data) || answer.data.length === 0) {
      console.error("edit message failed:", answer.error ?? "no message was changed");
      return;
    }
    const editedAt = new Date().toISOString();
    setMessageList((list) => list.map((m) => (m.id === messageId ? { ...m, body, edited_at: editedAt } : m)));
    cancelEdit();
  };

  const deleteMessage = async (messageId: string) => {
    if (!window.confirm("Delete this message?")) return;
    let answer: { data: unknown; error: unknown };
    try {
      answer = await backendClient.from("messages").delete().eq("id", messageId).select();
    } catch (error) {
      answer = { data: null, error };
    }
    if (answer.error || !Array.isArray(answer.data) || answer.data.length === 0) {
      console.error("delete message failed:", answer.error ?? "no message was deleted");
      return;
    }
    deletedMeanwhile.current.add(messageId);
    setMessageList((list) => list.filter((m) => m.id !== messageId));
  };

  const me = userId ? participants.get(userId) : undefined;

  const content = (m: Message, own: boolean) => {
    if (m.id === editingMessageId) {
      return (
        <div className="flex items-center gap-2">
          <input
            autoFocus
            aria-label="Edit message"
            value={editText}
            maxLength={maxLengths.message}
            onChange={(e) => setEditText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                void saveEdit(m.id);
              } else if (e.key === "Escape") cancelEdit();
            }}
            className="px-3 py-2 text-[14px] rounded-sm bg-transparent outline-none"
            style={{ border: `1px solid ${withAlpha(theme.accent, 0.4)}`, color: theme.text }}
          />
          <button type="button" aria-label="Save" onClick={() => void saveEdit(m.id)}>
            <Check size={14} color={theme.accent} />
          </button>
          <button type="button" aria-label="Cancel" onClick={cancelEdit}>
            <X size={14} color={withAlpha(theme.text, 0.5)} />
          </button>
        </div>
      );
    }
    if (m.kind === "list_invite") {
      return (
        <button
          type="button"
          onClick={() => m.list_invite_id && openListInvite(m.list_invite_id)}
          className="px-3 py-2 rounded-sm text-[14px] text-left"
          style={bubble(theme, own, true)}
        >
          <Share2 size={13} className="inline align-[-2px]" /> {m.body}
        </button>
      );
    }
    if (m.kind === "sticker") return <span className="text-[36px] leading-none">{m.sticker_id}</span>;
    if (m.kind === "attachment") {
      const look = attachmentLook(m.attachment_url);
      if (look === "picture")
        return (
          <a
            href={m.attachment_url ?? undefined}
            target="_blank"
            rel="noopener noreferrer"
            className="block rounded-sm overflow-hidden"
            style={{ border: `1px solid ${withAlpha(own ? theme.accent : theme.text, 0.2)}` }}
          >
            <img src={m.attachment_url ?? undefined} alt={m.body} className="block max-w-full" style={{ maxHeight: 256 }} />
          </a>
        );
      if (look === "file")
        return (
          <a
            href={m.attachment_url ?? undefined}
            target="_blank"
            rel="noopener noreferrer"
            className="inline-block px-3 py-2 rounded-sm text-[14px]"
            style={bubble(theme, own, true)}
          >
            <FileText size={13} className="inline align-[-2px]" /> {m.body}
          </a>
        );
    }
    return (
      <div className="px-3 py-2 rounded-sm text-[14px] whitespace-pre-wrap break-words" style={bubble(theme, own)}>
        {m.body}
        {m.edited_at && <span className="text-[10px] ml-[6px]" style={{ opacity: 0.55 }}>(edited)</span>}
      </div>
    );
  };

  return (
    <div className="flex flex-col h-full min-h-0 px-5 py-4 md:px-8 md:py-6">
      <header className="flex items-center gap-3 mb-4">
        <button type="button" aria-label="Back" onClick={onBack}>
          <ChevronLeft size={16} color={withAlpha(theme.text, 0.6)} />
        </button>
        <h2 className="text-[20px] truncate" style={{ fontFamily: fonts.heading, color: theme.text }}>
          {conversation.label}
        </h2>
      </header>
      <div
        data-message-list=""
        className="flex-1 min-h-0 overflow-y-auto p-4 rounded-sm"
        style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
      >
        {loading ? (
          <p className="text-[13px]" style={{ color: withAlpha(theme.text, 0.4) }}>
            Loading…
          </p>
        ) : messageList.length === 0 ? (
          <p className="text-[13px]" style={{ color: withAlpha(theme.text, 0.4) }}>
            No messages yet — say hi.
          </p>
        ) : (
          <>
            {messageList.map((m, i) => {
              const own = m.sender_id === userId;
              const sender = participants.get(m.sender_id);
              const run = startsRun(messageList, i);
              const avatar = (p: Participant | undefined) =>
                run ? (
                  <Avatar
                    avatarUrl={p?.avatar_url ?? null}
                    avatarChoice={p?.avatar_choice ?? null}
                    name={p?.name ?? ""}
                    sizeClass="w-6 h-6 text-[10px]"
                  />
                ) : (
                  <span className="w-6 shrink-0" />
                );
              return (
                <div
                  key={m.id}
                  data-message-id={m.id}
                  className={`group flex items-end gap-2 ${own ? "justify-end" : "justify-start"}`}
                  style={{ marginTop: run ? 12 : 2 }}
                >
                  {!own && avatar(sender)}
                  {own && canEditMessage(m, userId, editingMessageId) && (
                    <span className="flex gap-1 opacity-0 group-hover:opacity-100">
                      <button type="button" title="Edit" aria-label="Edit" onClick={() => startEdit(m)}>
                        <Pencil size={12} color={withAlpha(theme.text, 0.4)} />
                      </button>
                      <button type="button" title="Delete" aria-label="Delete" onClick={() => void deleteMessage(m.id)}>
                        <Trash2 size={12} color={withAlpha(theme.text, 0.4)} />
                      </button>
                    </span>
                  )}
                  <div className={`flex flex-col max-w-[75%] ${own ? "items-end" : "items-start"}`}>
                    {run && (
                      <div className="text-[10px] uppercase tracking-widest font-mono mb-1" style={{ color: theme.accentSoft }}>
                        {own ? "You" : (sender?.name ?? "Member")}
                      </div>
                    )}
                    {content(m, own)}
                  </div>
                  {own && avatar(me)}
                </div>
              );
            })}
            <div ref={endMarkerRef} />
          </>
        )}
      </div>
      <Composer conversation={conversation} name={name} />
    </div>
  );
}
