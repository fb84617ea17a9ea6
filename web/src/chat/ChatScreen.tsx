import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { ChatThread } from "./ChatThread";
import { ConversationList } from "./ConversationList";
import { useConversations } from "./useConversations";

// The list on the left, the open conversation beside it; on a narrow window one of the two.
export function ChatScreen() {
  const theme = useTheme();
  const chats = useConversations();
  const { conversation } = chats;
  return (
    <div className="flex w-full" style={{ height: "100dvh" }}>
      <div
        className={`${conversation ? "hidden md:block" : "block"} w-full md:w-[320px] md:shrink-0 overflow-y-auto p-5`}
        style={{ borderRight: `1px solid ${withAlpha(theme.text, 0.1)}` }}
      >
        <ConversationList chats={chats} />
      </div>
      <div className={`${conversation ? "flex" : "hidden md:flex"} flex-1 min-w-0 flex-col`}>
        {conversation ? (
          <ChatThread key={conversation.id} conversation={conversation} onBack={chats.close} />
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
