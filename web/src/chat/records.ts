// What the chat shows and sends: conversations as the backend hands out their ids, and message rows
// as they are stored.

export const conversationKinds = ["group", "list", "friend"] as const;
export type ConversationKind = (typeof conversationKinds)[number];

export interface Conversation {
  id: string;
  kind: ConversationKind;
  label: string;
}

/** A group the user belongs to, named as the group is (or "Group" when it has no name). */
export interface GroupEntry {
  id: string;
  name: string;
}

/** A `list_shares` row: a list the user owns or was given. */
export interface ListEntry {
  owner_id: string;
  owner_name: string;
  list_type: string;
  list_key: string;
  list_name: string;
}

export const messageKinds = ["text", "list_invite", "attachment", "sticker"] as const;

/** A `messages` row, used as it comes. */
export interface Message {
  id: string;
  conversation_id: string;
  sender_id: string;
  body: string;
  kind: string;
  list_invite_id: string | null;
  attachment_url: string | null;
  sticker_id: string | null;
  created_at: string;
  edited_at: string | null;
}

export interface Participant {
  user_id: string;
  name: string;
  avatar_url: string | null;
  avatar_choice: string | null;
}

export const chatStickers: readonly string[] = [
  "\u{1F525}",
  "\u2764\uFE0F",
  "\u{1F44D}",
  "\u{1F389}",
  "\u{1F602}",
  "\u{1F64C}",
  "\u2728",
  "\u{1F4AF}",
  "\u{1F440}",
  "\u{1F942}",
];

// The types the chat-attachments bucket takes (its allowed_mime_types, set with the chat tables);
// the chooser offers them and a file of any other type is refused before it is sent.
export const attachmentTypes = "image/png,image/jpeg,image/gif,image/webp,application/pdf,text/plain";
export const isSendableType = (type: string): boolean => attachmentTypes.split(",").includes(type);
export const unsendableTypeText =
  "That kind of file can't be sent — only pictures (PNG, JPEG, GIF, WebP), PDFs and plain text files.";
export const chatAttachmentLimit = 10 * 1024 * 1024;
export const runGapMs = 5 * 60 * 1000;
export const imageAttachmentPattern = /\.(png|jpe?g|gif|webp)$/i;
export const attachmentsBucket = "chat-attachments";
