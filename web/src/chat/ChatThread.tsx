import { useEffect, useRef } from "react";
import { ChevronLeft } from "lucide-react";
import { useAuth } from "../session/AuthContext";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { Composer } from "./Composer";
import { MessageContent } from "./MessageContent";
import { MessageRow } from "./MessageRow";
import type { Conversation } from "./records";
import { canEditMessage, startsRun } from "./thread";
import { useMessageEdit } from "./useMessageEdit";
import { useThread } from "./useThread";

// The thread of one conversation; the chat screen keys it by the conversation's id, so nothing of
// one conversation (typed text, an edit, a chosen file) follows into another.
export function ChatThread({ conversation, onBack }: { conversation: Conversation; onBack: () => void }) {
  const theme = useTheme();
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
      <MessageList conversationId={conversation.id} />
      <Composer conversation={conversation} />
    </div>
  );
}

function MessageList({ conversationId }: { conversationId: string }) {
  const theme = useTheme();
  const userId = useAuth()?.user?.id;
  const { messageList, participants, loading, edit, remove } = useThread(conversationId, userId);
  const editing = useMessageEdit(edit);
  const endMarkerRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    endMarkerRef.current?.scrollIntoView?.({ behavior: "smooth" });
  }, [messageList.length]);

  const me = userId ? participants.get(userId) : undefined;
  const note = (text: string) => (
    <p className="text-[13px]" style={{ color: withAlpha(theme.text, 0.4) }}>
      {text}
    </p>
  );
  return (
    <div
      data-message-list=""
      className="flex-1 min-h-0 overflow-y-auto p-4 rounded-sm"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      {loading ? (
        note("Loading…")
      ) : messageList.length === 0 ? (
        note("No messages yet — say hi.")
      ) : (
        <>
          {messageList.map((m, i) => {
            const own = m.sender_id === userId;
            return (
              <MessageRow
                key={m.id}
                m={m}
                own={own}
                run={startsRun(messageList, i)}
                sender={participants.get(m.sender_id)}
                me={me}
                editable={canEditMessage(m, userId, editing.editingMessageId)}
                onEdit={() => editing.start(m)}
                onDelete={() => {
                  if (window.confirm("Delete this message?")) void remove(m.id);
                }}
              >
                <MessageContent m={m} own={own} edit={editing} />
              </MessageRow>
            );
          })}
          <div ref={endMarkerRef} />
        </>
      )}
    </div>
  );
}
