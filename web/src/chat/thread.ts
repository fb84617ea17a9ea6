// The thread's rules, apart from its drawing: runs of messages, who may edit, where a file is stored,
// how loads and feed events combine, and how an attachment may be shown.
import { storagePublicPrefix } from "../backend/settings";
import { isStoragePicture } from "../backend/safeUrl";
import type { FeedEvent } from "../store/changeFeed";
import { attachmentsBucket, imageAttachmentPattern, runGapMs, type Message } from "./records";

const time = (m: Message) => Date.parse(m.created_at);

/** Whether the message at `i` opens a run: first, another sender, or more than five minutes later. */
export function startsRun(list: readonly Message[], i: number): boolean {
  if (i === 0) return true;
  const prev = list[i - 1];
  const cur = list[i];
  return prev.sender_id !== cur.sender_id || time(cur) - time(prev) > runGapMs;
}

export function canEditMessage(m: Message, userId: string | undefined, editingId: string | null): boolean {
  return !!userId && m.sender_id === userId && m.kind === "text" && m.id !== editingId;
}

const pathNameLimit = 200;

/** "<conversation>/<user>/<ms>-<name>", the name kept to safe characters and 200 of them at most. */
export function attachmentPath(conversationId: string, userId: string, fileName: string, now = Date.now()): string {
  let name = Array.from(fileName, (c) => (/^[A-Za-z0-9._-]$/.test(c) ? c : "_")).join("");
  if (name.length > pathNameLimit) {
    const dot = name.lastIndexOf(".");
    const ext = dot > 0 ? name.slice(dot) : "";
    name =
      ext && ext.length < pathNameLimit
        ? name.slice(0, pathNameLimit - ext.length) + ext
        : name.slice(0, pathNameLimit);
  }
  return `${conversationId}/${userId}/${now}-${name}`;
}

export function listInviteSummary(kind: string, permission: string): string {
  return `Shared "${kind}" (${permission === "edit" ? "can edit" : "can check off"})`;
}

function byTime(a: Message, b: Message): number {
  return time(a) - time(b) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}

const editedTime = (m: Message) => (m.edited_at ? Date.parse(m.edited_at) : 0);

/**
 * The first load combined with what the feed delivered while it was under way: one row per id (the
 * later edit wins), nothing the feed deleted meanwhile, ordered by time.
 */
export function mergeLoaded(
  loaded: readonly Message[],
  received: readonly Message[],
  deleted: ReadonlySet<string>,
): Message[] {
  const byId = new Map<string, Message>();
  for (const m of loaded) if (!deleted.has(m.id)) byId.set(m.id, m);
  for (const m of received) {
    const had = byId.get(m.id);
    if (!had || editedTime(m) >= editedTime(had)) byId.set(m.id, m);
  }
  return [...byId.values()].sort(byTime);
}

const isMessage = (row: unknown): row is Message =>
  !!row && typeof row === "object" && typeof (row as Message).id === "string";

/** One feed event applied: an insert appended once, an update in place, a delete removed. */
export function applyFeedEvent(list: readonly Message[], event: FeedEvent): readonly Message[] {
  if (event.eventType === "DELETE") {
    const id = event.old?.id;
    return typeof id === "string" && list.some((m) => m.id === id) ? list.filter((m) => m.id !== id) : list;
  }
  const row = event.new;
  if (!isMessage(row)) return list;
  if (event.eventType === "INSERT") return list.some((m) => m.id === row.id) ? list : [...list, row];
  return list.some((m) => m.id === row.id) ? list.map((m) => (m.id === row.id ? row : m)) : list;
}

export type AttachmentLook = "picture" | "file" | "text";

/** Only files in our own attachments storage are linked or drawn; anything else shows as its text. */
export function attachmentLook(url: string | null, prefix = storagePublicPrefix()): AttachmentLook {
  if (!isStoragePicture(url, prefix + attachmentsBucket + "/")) return "text";
  return imageAttachmentPattern.test(url ?? "") ? "picture" : "file";
}
