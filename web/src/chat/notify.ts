import { postApi } from "../shell/postApi";

/** Tells the application server of a sent message; not awaited, its reply not read. */
export function notifyNewMessage(messageId: string | null): void {
  if (!messageId) return;
  postApi("/api/notify-new-message", { messageId }).catch((error: unknown) => console.error("notify new message failed:", error));
}
