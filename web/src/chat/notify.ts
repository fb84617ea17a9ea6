import { NOT_SIGNED_IN, postApi } from "../backend/postApi";

/** Tells the application server of a sent message; not awaited, its reply not read. */
export function notifyNewMessage(messageId: string | null): void {
  if (!messageId) return;
  postApi("/api/notify-new-message", { messageId }).catch((error: unknown) => {
    // Without a session nothing was sent, and that is no failure to report.
    if (error instanceof Error && error.message === NOT_SIGNED_IN) return;
    console.error("notify new message failed:", error);
  });
}
