// What one message shows inside its row, by kind: text, a list invite, a sticker, a file or a picture.
import { Check, FileText, Share2, X } from "lucide-react";
import { useListsState } from "../lists/useLists";
import { maxLengths } from "../ui/bounds";
import { useNavigation } from "../ui/navigation";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { bubble } from "./looks";
import type { Message } from "./records";
import { attachmentLook } from "./thread";
import type { MessageEdit } from "./useMessageEdit";

export function MessageContent({ m, own, edit }: { m: Message; own: boolean; edit: MessageEdit }) {
  const theme = useTheme();
  if (m.id === edit.editingMessageId) return <EditField messageId={m.id} edit={edit} />;
  if (m.kind === "list_invite") return <ListInvite m={m} own={own} />;
  if (m.kind === "sticker") return <span className="text-[36px] leading-none">{m.sticker_id}</span>;
  if (m.kind === "attachment") {
    const look = attachmentLook(m.attachment_url);
    if (look !== "text") return <Attachment m={m} own={own} picture={look === "picture"} />;
  }
  return (
    <div className="px-3 py-2 rounded-sm text-[14px] whitespace-pre-wrap break-words" style={bubble(theme, own)}>
      {m.body}
      {m.edited_at && (
        <span className="text-[10px] ml-[6px]" style={{ opacity: 0.55 }}>
          (edited)
        </span>
      )}
    </div>
  );
}

function EditField({ messageId, edit }: { messageId: string; edit: MessageEdit }) {
  const theme = useTheme();
  return (
    <div className="flex items-center gap-2">
      <input
        autoFocus
        aria-label="Edit message"
        value={edit.editText}
        maxLength={maxLengths.message}
        onChange={(e) => edit.setEditText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            void edit.save(messageId);
          } else if (e.key === "Escape") edit.cancel();
        }}
        className="px-3 py-2 text-[14px] rounded-sm bg-transparent outline-none"
        style={{ border: `1px solid ${withAlpha(theme.accent, 0.4)}`, color: theme.text }}
      />
      <button type="button" aria-label="Save" onClick={() => void edit.save(messageId)}>
        <Check size={14} color={theme.accent} />
      </button>
      <button type="button" aria-label="Cancel" onClick={edit.cancel}>
        <X size={14} color={withAlpha(theme.text, 0.5)} />
      </button>
    </div>
  );
}

// Opens the invite on the lists screen, which asks whether to accept it.
function ListInvite({ m, own }: { m: Message; own: boolean }) {
  const theme = useTheme();
  const { setPendingListInviteId } = useListsState();
  const { setScreen } = useNavigation();
  const open = (inviteId: string) => {
    setPendingListInviteId(inviteId);
    setScreen("lists");
  };
  return (
    <button
      type="button"
      onClick={() => m.list_invite_id && open(m.list_invite_id)}
      className="px-3 py-2 rounded-sm text-[14px] text-left"
      style={bubble(theme, own, true)}
    >
      <Share2 size={13} className="inline align-[-2px]" /> {m.body}
    </button>
  );
}

function Attachment({ m, own, picture }: { m: Message; own: boolean; picture: boolean }) {
  const theme = useTheme();
  const href = m.attachment_url ?? undefined;
  if (picture)
    return (
      <a
        href={href}
        target="_blank"
        rel="noopener noreferrer"
        className="block rounded-sm overflow-hidden"
        style={{ border: `1px solid ${withAlpha(own ? theme.accent : theme.text, 0.2)}` }}
      >
        <img src={href} alt={m.body} className="block max-w-full" style={{ maxHeight: 256 }} />
      </a>
    );
  return (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      className="inline-block px-3 py-2 rounded-sm text-[14px]"
      style={bubble(theme, own, true)}
    >
      <FileText size={13} className="inline align-[-2px]" /> {m.body}
    </a>
  );
}
