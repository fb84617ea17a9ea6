import { useRef, useState } from "react";
import { Paperclip, Send, Share2, Smile } from "lucide-react";
import { errorColour } from "../ui/looks";
import { maxLengths } from "../ui/bounds";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { ListSharePanel } from "./ListSharePanel";
import { PendingFilePanel } from "./PendingFilePanel";
import { attachmentTypes, chatStickers, type Conversation } from "./records";
import { useAttachment, useListShare, useStickerSend, useTextMessage } from "./useComposer";

const outlinedIcon = "shrink-0 w-9 h-9 flex items-center justify-center rounded-sm";

// The panels it opens above it, and the row of buttons with the message field.
export function Composer({ conversation }: { conversation: Conversation }) {
  const theme = useTheme();
  const text = useTextMessage(conversation.id);
  const share = useListShare(conversation.id);
  const attachment = useAttachment(conversation.id);
  const sendSticker = useStickerSend(conversation.id);
  const [stickersOpen, setStickersOpen] = useState(false);
  const fileInputRef = useRef<HTMLInputElement>(null);
  const canShareList = conversation.kind === "friend" || conversation.kind === "group";
  const iconBorder = { border: `1px solid ${withAlpha(theme.text, 0.25)}` };

  return (
    <div className="mt-3 flex flex-col gap-3">
      {share.sharePanelOpen && <ListSharePanel share={share} />}
      {attachment.fileError && (
        <p role="alert" className="text-[12px]" style={{ color: errorColour }}>
          {attachment.fileError}
        </p>
      )}
      {attachment.pendingFile && (
        <PendingFilePanel
          pendingFile={attachment.pendingFile}
          uploading={attachment.uploading}
          onSend={() => void attachment.send()}
          onCancel={attachment.cancel}
        />
      )}
      {stickersOpen && (
        <StickerPicker
          onPick={(s) => {
            setStickersOpen(false);
            void sendSticker(s);
          }}
        />
      )}
      <form className="flex items-center gap-2" onSubmit={(e) => void text.send(e)}>
        {canShareList && (
          <button
            type="button"
            title="Share a list"
            aria-label="Share a list"
            className={outlinedIcon}
            style={iconBorder}
            onClick={() => share.setSharePanelOpen((v) => !v)}
          >
            <Share2 size={14} color={theme.text} />
          </button>
        )}
        <button
          type="button"
          title="Stickers"
          aria-label="Stickers"
          className={outlinedIcon}
          style={iconBorder}
          onClick={() => setStickersOpen((v) => !v)}
        >
          <Smile size={14} color={theme.text} />
        </button>
        <input
          ref={fileInputRef}
          type="file"
          accept={attachmentTypes}
          className="hidden"
          data-testid="attachment-input"
          onChange={(e) => attachment.pick(e.currentTarget)}
        />
        <button
          type="button"
          title="Attach a file"
          aria-label="Attach a file"
          className={`${outlinedIcon} disabled:opacity-50`}
          style={iconBorder}
          disabled={attachment.uploading}
          onClick={() => fileInputRef.current?.click()}
        >
          <Paperclip size={14} color={theme.text} />
        </button>
        <input
          aria-label="Message"
          placeholder="Message…"
          value={text.composerText}
          maxLength={maxLengths.message}
          onChange={(e) => text.setComposerText(e.target.value)}
          className="flex-1 min-w-0 px-3 py-2 text-[14px] rounded-sm bg-transparent outline-none"
          style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text }}
        />
        <button
          type="submit"
          aria-label="Send"
          disabled={text.sending || !text.composerText.trim()}
          className="shrink-0 w-9 h-9 flex items-center justify-center rounded-sm disabled:opacity-50"
          style={{ background: theme.accent }}
        >
          <Send size={14} color={theme.textOnAccent} />
        </button>
      </form>
    </div>
  );
}

function StickerPicker({ onPick }: { onPick: (sticker: string) => void }) {
  return (
    <div role="group" aria-label="Stickers" className="flex flex-wrap gap-2">
      {chatStickers.map((s) => (
        <button
          key={s}
          type="button"
          aria-label={`Sticker ${s}`}
          className="text-[24px] hover:opacity-70"
          onClick={() => onPick(s)}
        >
          {s}
        </button>
      ))}
    </div>
  );
}
