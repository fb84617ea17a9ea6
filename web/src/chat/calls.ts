// Every call the chat makes to the backend. None throws: a failure comes back as an answer.
import { backendClient } from "../backend/backendClient";
import { NOT_SIGNED_IN, postApi } from "../backend/postApi";
import { settle, type Answer } from "../backend/query";
import type { Friend } from "../friends/records";
import { PAGE_SIZE, readAllPages, type Read } from "../store/firstLoad";
import { distinctLists } from "./conversations";
import { attachmentsBucket, type GroupEntry, type ListEntry, type Message, type Participant } from "./records";

// A failed list read leaves its section empty.
async function rowsOf<T>(request: PromiseLike<Answer>): Promise<T[]> {
  const { data, error } = await settle(request);
  return !error && Array.isArray(data) ? (data as T[]) : [];
}

export interface ConversationEntries {
  groups: GroupEntry[];
  lists: ListEntry[];
  friends: Friend[];
}

/** The user's groups, shared lists (each once) and friends; never a failure, only empty sections. */
export async function readConversations(userId: string): Promise<Answer<ConversationEntries>> {
  const [groups, shares, friends] = await Promise.all([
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
  ]);
  return {
    data: {
      groups: groups.map((g) => ({ id: g.group_id, name: g.groups?.name || "Group" })),
      lists: distinctLists(shares),
      friends,
    },
    error: null,
  };
}

// The get-or-create procedures answer with the conversation's id.
export const openGroupConversation = (g: GroupEntry) =>
  settle(backendClient.rpc("get_or_create_group_conversation", { gid: g.id }));

export const openListConversation = (l: ListEntry) =>
  settle(
    backendClient.rpc("get_or_create_list_conversation", {
      p_owner: l.owner_id,
      p_type: l.list_type,
      p_key: l.list_key,
      p_name: l.list_name,
    }),
  );

export const openFriendConversation = (f: Friend) =>
  settle(backendClient.rpc("get_or_create_friend_conversation", { p_other: f.friend_id }));

/** The whole thread, oldest first, through as many pages as it takes. */
export function readThread(conversationId: string): Promise<Read<Message>> {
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

export interface ThreadLoad {
  rows: Message[];
  people: Participant[];
}

/** The first load of a thread: its messages and the names of who takes part; a failed read shows none. */
export async function readThreadAndPeople(conversationId: string): Promise<Answer<ThreadLoad>> {
  const [read, people] = await Promise.all([
    readThread(conversationId),
    rowsOf<Participant>(backendClient.rpc("conversation_participant_names", { cid: conversationId })),
  ]);
  return { data: { rows: read.ok ? read.rows : [], people }, error: null };
}

/** Why a write that should have changed a row did not (its error, else `nothing`), or null when it did. */
function unchanged(answer: Answer, nothing: string): unknown {
  if (answer.error || !Array.isArray(answer.data) || answer.data.length === 0) return answer.error || nothing;
  return null;
}

/** Null when the message was changed, else the failure. */
export async function editMessage(messageId: string, body: string): Promise<unknown> {
  const answer = await settle(
    backendClient.from("messages").update({ body, edited_at: new Date().toISOString() }).eq("id", messageId).select(),
  );
  return unchanged(answer, "no message was changed");
}

/** Null when the message was deleted, else the failure. */
export async function deleteMessage(messageId: string): Promise<unknown> {
  const answer = await settle(backendClient.from("messages").delete().eq("id", messageId).select());
  return unchanged(answer, "no message was deleted");
}

/** A stored row's id, or why there is none: the error, or no row came back. */
export type Stored = { id: string; error: null } | { id: null; error: unknown };

function storedOf(answer: Answer): Stored {
  const row = Array.isArray(answer.data) ? answer.data[0] : answer.data;
  const id =
    row && typeof row === "object" && typeof (row as { id?: unknown }).id === "string"
      ? (row as { id: string }).id
      : null;
  return !answer.error && id ? { id, error: null } : { id: null, error: answer.error ?? "no row came back" };
}

export async function insertMessage(
  conversationId: string,
  senderId: string,
  row: Record<string, unknown>,
): Promise<Stored> {
  return storedOf(
    await settle(
      backendClient
        .from("messages")
        .insert({ conversation_id: conversationId, sender_id: senderId, ...row })
        .select(),
    ),
  );
}

export interface ListInvite {
  ownerId: string;
  ownerName: string;
  kind: string;
  permission: "view" | "edit";
}

/** An invite to one of the owner's list kinds, to be sent as a message. */
export async function createListInvite({ ownerId, ownerName, kind, permission }: ListInvite): Promise<Stored> {
  const answer = await settle(
    backendClient
      .from("list_share_invites")
      .insert({
        owner_id: ownerId,
        owner_name: ownerName,
        list_type: "category",
        list_key: kind,
        list_name: kind,
        permission,
      })
      .select(),
  );
  return storedOf(answer);
}

/** Stores a file in the attachments bucket; its public address is handed back once it is stored. */
export async function uploadAttachment(
  path: string,
  file: File,
): Promise<{ url: string; error: null } | { url: null; error: unknown }> {
  const bucket = backendClient.storage.from(attachmentsBucket);
  const upload = await settle(
    bucket.upload(path, file, { contentType: file.type || "application/octet-stream", upsert: false }),
  );
  if (upload.error) return { url: null, error: upload.error };
  return { url: bucket.getPublicUrl(path).data.publicUrl, error: null };
}

/**
 * The bell's notices of these messages, marked read: they arrived in the thread the user has open.
 * A message's notice carries the key "message:" and the message's id.
 */
export async function markMessageNoticesRead(userId: string, messageIds: readonly string[]): Promise<void> {
  if (messageIds.length === 0) return;
  const { error } = await settle(
    backendClient
      .from("notifications")
      .update({ read: true })
      .eq("user_id", userId)
      .eq("read", false)
      .in(
        "dedupe_key",
        messageIds.map((id) => `message:${id}`),
      ),
  );
  if (error) console.error("mark message notices read failed:", error);
}

/** Tells the application server of a sent message; not awaited, its reply not read. */
export function notifyNewMessage(messageId: string | null): void {
  if (!messageId) return;
  postApi("/api/notify-new-message", { messageId }).catch((error: unknown) => {
    // Without a session nothing was sent, and that is no failure to report.
    if (error instanceof Error && error.message === NOT_SIGNED_IN) return;
    console.error("notify new message failed:", error);
  });
}
