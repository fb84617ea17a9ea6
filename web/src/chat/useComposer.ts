// What the composer sends: text, a list invite, a file, a sticker. None is added to the thread here:
// each shows when the feed delivers it.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { useProfileState } from "../profile/useProfile";
import { useAuth } from "../session/AuthContext";
import { createListInvite, insertMessage, notifyNewMessage, uploadAttachment } from "./calls";
import { chatAttachmentLimit, isSendableType, unsendableTypeText } from "./records";
import { attachmentPath, listInviteSummary } from "./thread";

const useUserId = () => useAuth()?.user?.id;

export function useTextMessage(conversationId: string) {
  const userId = useUserId();
  const [composerText, setComposerText] = useState("");
  const [sending, setSending] = useState(false);
  const send = async (e?: FormEvent) => {
    e?.preventDefault();
    const text = composerText.trim();
    if (!text || !userId) return;
    setSending(true);
    setComposerText("");
    const sent = await insertMessage(conversationId, userId, { body: text });
    setSending(false);
    if (sent.error) {
      console.error("send message failed:", sent.error);
      // In front of whatever was typed meanwhile, never over it.
      setComposerText((typed) => (typed ? `${text} ${typed}` : text));
      return;
    }
    notifyNewMessage(sent.id);
  };
  return { composerText, setComposerText, sending, send };
}

export function useListShare(conversationId: string) {
  const userId = useUserId();
  const { name } = useProfileState();
  const [sharePanelOpen, setSharePanelOpen] = useState(false);
  const [shareKind, setShareKind] = useState("");
  const [sharePermission, setSharePermission] = useState<"view" | "edit">("view");
  const send = async () => {
    if (!shareKind || !userId) return;
    const invite = await createListInvite({
      ownerId: userId,
      ownerName: name || "Someone",
      kind: shareKind,
      permission: sharePermission,
    });
    if (invite.error) {
      console.error("create list invite failed:", invite.error);
      return;
    }
    const message = await insertMessage(conversationId, userId, {
      kind: "list_invite",
      list_invite_id: invite.id,
      body: listInviteSummary(shareKind, sharePermission),
    });
    if (message.error) console.error("send list invite message failed:", message.error);
    else notifyNewMessage(message.id);
    setSharePanelOpen(false);
    setShareKind("");
  };
  return { sharePanelOpen, setSharePanelOpen, shareKind, setShareKind, sharePermission, setSharePermission, send };
}

export interface PendingFile {
  file: File;
  previewUrl: string | null;
}

export function useAttachment(conversationId: string) {
  const userId = useUserId();
  const [uploading, setUploading] = useState(false);
  const [fileError, setFileError] = useState("");
  const [pendingFile, setPendingFile] = useState<PendingFile | null>(null);

  const previewRef = useRef<string | null>(null);
  previewRef.current = pendingFile?.previewUrl ?? null;
  useEffect(
    () => () => {
      if (previewRef.current) URL.revokeObjectURL(previewRef.current);
    },
    [],
  );

  const pick = (input: HTMLInputElement) => {
    const file = input.files?.[0];
    input.value = "";
    if (!file) return;
    if (file.size > chatAttachmentLimit) {
      setFileError("That file's too big — 10MB max.");
      return;
    }
    if (!isSendableType(file.type)) {
      setFileError(unsendableTypeText);
      return;
    }
    setFileError("");
    if (pendingFile?.previewUrl) URL.revokeObjectURL(pendingFile.previewUrl);
    setPendingFile({ file, previewUrl: file.type.startsWith("image/") ? URL.createObjectURL(file) : null });
  };

  const cancel = () => {
    if (pendingFile?.previewUrl) URL.revokeObjectURL(pendingFile.previewUrl);
    setPendingFile(null);
  };

  const send = async () => {
    if (!pendingFile || !userId) return;
    const sent = pendingFile;
    setFileError("");
    setUploading(true);
    const upload = await uploadAttachment(attachmentPath(conversationId, userId, sent.file.name), sent.file);
    if (upload.error) {
      console.error("attachment upload failed:", upload.error);
      setFileError("Couldn't upload that file — try again.");
      setUploading(false);
      return;
    }
    const message = await insertMessage(conversationId, userId, {
      kind: "attachment",
      attachment_url: upload.url,
      body: sent.file.name,
    });
    setUploading(false);
    if (message.error) {
      console.error("send attachment message failed:", message.error);
      setFileError("Uploaded, but couldn't send it — try again.");
      return;
    }
    notifyNewMessage(message.id);
    if (sent.previewUrl) URL.revokeObjectURL(sent.previewUrl);
    // Only the file sent leaves; one chosen meanwhile stays chosen.
    setPendingFile((current) => (current === sent ? null : current));
  };

  return { pendingFile, uploading, fileError, pick, cancel, send };
}

export function useStickerSend(conversationId: string) {
  const userId = useUserId();
  return async (emoji: string) => {
    if (!userId) return;
    const sent = await insertMessage(conversationId, userId, { kind: "sticker", sticker_id: emoji, body: emoji });
    if (sent.error) console.error("send sticker failed:", sent.error);
    else notifyNewMessage(sent.id);
  };
}
