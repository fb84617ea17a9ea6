import { useEffect, useRef, useState, type FormEvent } from "react";
import { FileText, Paperclip, Send, Share2, Smile } from "lucide-react";
import { listKinds } from "../lists/kinds";
import { useAuth } from "../session/AuthContext";
import { backendClient } from "../backend/backendClient";
import { Chip } from "../ui/atoms";
import { errorColour, outlinedButton, primaryButton } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { notifyNewMessage } from "./notify";
import {
  attachmentTypes,
  attachmentsBucket,
  chatAttachmentLimit,
  chatStickers,
  type Conversation,
} from "./records";
import { attachmentPath, listInviteSummary } from "./thread";
import { maxLengths } from "../ui/bounds";

interface PendingFile {
  file: File;
  previewUrl: string | null;
}

type Answer = { data: unknown; error: unknown };

async function settle(call: () => PromiseLike<Answer>): Promise<Answer> {
  try {
    return await call();
  } catch (error) {
    return { data: null, error };
  }
}

const firstId = (data: unknown): string | null => {
  const row = Array.isArray(data) ? data[0] : data;
  return row && typeof row === "object" && typeof (row as { id?: unknown }).id === "string" ? (row as { id: string }).id : null;
};

const eyebrowClass = "text-[10px] uppercase tracking-widest font-mono";
const buttonClass = "px-3 py-2 uppercase tracking-widest text-[11px] rounded-sm disabled:opacity-50";

// Sends every kind of message. None is added to the thread here: each shows when the feed delivers it.
export function Composer({ conversation, name }: { conversation: Conversation; name: string }) {
  const theme = useTheme();
  const userId = useAuth()?.user?.id;
  const [composerText, setComposerText] = useState("");
  const [sending, setSending] = useState(false);
  const [sharePanelOpen, setSharePanelOpen] = useState(false);
  const [shareKind, setShareKind] = useState("");
  const [sharePermission, setSharePermission] = useState<"view" | "edit">("view");
  const [uploading, setUploading] = useState(false);
  const [fileError, setFileError] = useState("");
  const [stickersOpen, setStickersOpen] = useState(false);
  const [pendingFile, setPendingFile] = useState<PendingFile | null>(null);
  const fileInputRef = useRef<HTMLInputElement>(null);
  const canShareList = conversation.kind === "friend" || conversation.kind === "group";
  const base = () => ({ conversation_id: conversation.id, sender_id: userId });

  const previewRef = useRef<string | null>(null);
  previewRef.current = pendingFile?.previewUrl ?? null;
  useEffect(
    () => () => {
      if (previewRef.current) URL.revokeObjectURL(previewRef.current);
    },
    [],
  );

  const insertMessage = (row: Record<string, unknown>) =>
    settle(() => backendClient.from("messages").insert({ ...base(), ...row }).select());

  const sendMessage = async (e?: FormEvent) => {
    e?.preventDefault();
    const text = composerText.trim();
    if (!text || !userId) return;
    setSending(true);
    setComposerText("");
    const answer = await insertMessage({ body: text });
    setSending(false);
    if (answer.error || !firstId(answer.data)) {
      console.error("send message failed:", answer.error ?? "no row came back");
      // In front of whatever was typed meanwhile, never over it.
      setComposerText((typed) => (typed ? `${text} ${typed}` : text));
      return;
    }
    notifyNewMessage(firstId(answer.data));
  };

  const sendListInvite = async () => {
    if (!shareKind || !userId) return;
    const invite = await settle(() =>
      backendClient
        .from("list_share_invites")
        .insert({
          owner_id: userId,
          owner_name: name || "Someone",
          list_type: "category",
          list_key: shareKind,
          list_name: shareKind,
          permission: sharePermission,
        })
        .select(),
    );
    const inviteId = firstId(invite.data);
    if (invite.error || !inviteId) {
      console.error("create list invite failed:", invite.error ?? "no row came back");
      return;
    }
    const message = await insertMessage({
      kind: "list_invite",
      list_invite_id: inviteId,
      body: listInviteSummary(shareKind, sharePermission),
    });
    if (message.error || !firstId(message.data))
      console.error("send list invite message failed:", message.error ?? "no row came back");
    else notifyNewMessage(firstId(message.data));
    setSharePanelOpen(false);
    setShareKind("");
  };

  const pickFile = (input: HTMLInputElement) => {
    const file = input.files?.[0];
    input.value = "";
    if (!file) return;
    if (file.size > chatAttachmentLimit) {
      setFileError("That file's too big — 10MB max.");
      return;
    }
    setFileError("");
    if (pendingFile?.previewUrl) URL.revokeObjectURL(pendingFile.previewUrl);
    setPendingFile({ file, previewUrl: file.type.startsWith("image/") ? URL.createObjectURL(file) : null });
  };

  const cancelFile = () => {
    if (pendingFile?.previewUrl) URL.revokeObjectURL(pendingFile.previewUrl);
    setPendingFile(null);
  };

  const sendFile = async () => {
    if (!pendingFile || !userId) return;
    const { file } = pendingFile;
    setFileError("");
    setUploading(true);
    const path = attachmentPath(conversation.id, userId, file.name);
    const bucket = backendClient.storage.from(attachmentsBucket);
    const upload = await settle(() =>
      bucket.upload(path, file, { contentType: file.type || "application/octet-stream", upsert: false }),
    );
    if (upload.error) {
      console.error("attachment upload failed:", upload.error);
      setFileError("Couldn't upload that file — try again.");
      setUploading(false);
      return;
    }
    const url = bucket.getPublicUrl(path).data.publicUrl;
    const message = await insertMessage({ kind: "attachment", attachment_url: url, body: file.name });
    setUploading(false);
    if (message.error || !firstId(message.data)) {
      console.error("send attachment message failed:", message.error ?? "no row came back");
      setFileError("Uploaded, but couldn't send it — try again.");
      return;
    }
    notifyNewMessage(firstId(message.data));
    const sent = pendingFile;
    if (sent.previewUrl) URL.revokeObjectURL(sent.previewUrl);
    // Only the file sent leaves; one chosen meanwhile stays chosen.
    setPendingFile((current) => (current === sent ? null : current));
  };

  const sendSticker = async (emoji: string) => {
    setStickersOpen(false);
    if (!userId) return;
    const answer = await insertMessage({ kind: "sticker", sticker_id: emoji, body: emoji });
    if (answer.error || !firstId(answer.data)) console.error("send sticker failed:", answer.error ?? "no row came back");
    else notifyNewMessage(firstId(answer.data));
  };

  const outlinedIcon = "shrink-0 w-9 h-9 flex items-center justify-center rounded-sm";
  const iconBorder = { border: `1px solid ${withAlpha(theme.text, 0.25)}` };

  return (
    <div className="mt-3 flex flex-col gap-3">
      {sharePanelOpen && (
        <section aria-label="Share A List In This Chat" className="flex flex-col gap-2">
          <div className={eyebrowClass} style={{ color: theme.accentSoft }}>
            Share A List In This Chat
          </div>
          <div className="flex flex-wrap gap-2">
            {listKinds.map((k) => (
              <Chip key={k.key} active={shareKind === k.key} onClick={() => setShareKind(k.key)}>
                {k.key}
              </Chip>
            ))}
          </div>
          <div className="flex flex-wrap gap-2">
            <Chip active={sharePermission === "view"} onClick={() => setSharePermission("view")}>
              Can check off
            </Chip>
            <Chip active={sharePermission === "edit"} onClick={() => setSharePermission("edit")}>
              Can edit
            </Chip>
          </div>
          <div className="flex gap-2">
            <button
              type="button"
              className={buttonClass}
              style={primaryButton(theme)}
              disabled={!shareKind}
              onClick={() => void sendListInvite()}
            >
              Send
            </button>
            <button type="button" className={buttonClass} style={outlinedButton(theme)} onClick={() => setSharePanelOpen(false)}>
              Cancel
            </button>
          </div>
        </section>
      )}
      {fileError && (
        <p role="alert" className="text-[12px]" style={{ color: errorColour }}>
          {fileError}
        </p>
      )}
      {pendingFile && (
        <section
          aria-label="Send This File?"
          className="p-3 rounded-sm flex flex-col gap-2"
          style={{ border: `1px solid ${withAlpha(theme.accent, 0.4)}` }}
        >
          <div className={eyebrowClass} style={{ color: theme.accentSoft }}>
            Send This File?
          </div>
          {pendingFile.previewUrl ? (
            <img src={pendingFile.previewUrl} alt={pendingFile.file.name} className="object-contain self-start" style={{ maxHeight: 160 }} />
          ) : (
            <div className="text-[14px]" style={{ color: theme.text }}>
              <FileText size={14} className="inline align-[-2px]" /> {pendingFile.file.name}
            </div>
          )}
          <div className="flex gap-2">
            <button type="button" className={buttonClass} style={primaryButton(theme)} disabled={uploading} onClick={() => void sendFile()}>
              {uploading ? "Sending…" : "Send"}
            </button>
            <button type="button" className={buttonClass} style={outlinedButton(theme)} disabled={uploading} onClick={cancelFile}>
              Cancel
            </button>
          </div>
        </section>
      )}
      {stickersOpen && (
        <div role="group" aria-label="Stickers" className="flex flex-wrap gap-2">
          {chatStickers.map((s) => (
            <button key={s} type="button" aria-label={`Sticker ${s}`} className="text-[24px] hover:opacity-70" onClick={() => void sendSticker(s)}>
              {s}
            </button>
          ))}
        </div>
      )}
      <form className="flex items-center gap-2" onSubmit={(e) => void sendMessage(e)}>
        {canShareList && (
          <button
            type="button"
            title="Share a list"
            aria-label="Share a list"
            className={outlinedIcon}
            style={iconBorder}
            onClick={() => setSharePanelOpen((v) => !v)}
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
          onChange={(e) => pickFile(e.currentTarget)}
        />
        <button
          type="button"
          title="Attach a file"
          aria-label="Attach a file"
          className={`${outlinedIcon} disabled:opacity-50`}
          style={iconBorder}
          disabled={uploading}
          onClick={() => fileInputRef.current?.click()}
        >
          <Paperclip size={14} color={theme.text} />
        </button>
        <input
          aria-label="Message"
          placeholder="Message…"
          value={composerText}
          maxLength={maxLengths.message}
          onChange={(e) => setComposerText(e.target.value)}
          className="flex-1 min-w-0 px-3 py-2 text-[14px] rounded-sm bg-transparent outline-none"
          style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text }}
        />
        <button
          type="submit"
          aria-label="Send"
          disabled={sending || !composerText.trim()}
          className="shrink-0 w-9 h-9 flex items-center justify-center rounded-sm disabled:opacity-50"
          style={{ background: theme.accent }}
        >
          <Send size={14} color={theme.textOnAccent} />
        </button>
      </form>
    </div>
  );
}
