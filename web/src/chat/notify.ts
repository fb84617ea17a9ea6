import { backendClient } from "../session/backendClient";
import { apiUrl } from "../shell/settings";

/** Tells the application server of a sent message; not awaited, its reply not read. */
export function notifyNewMessage(messageId: string | null): void {
  if (!messageId) return;
  void (async () => {
    try {
      const { data } = await backendClient.auth.getSession();
      const token = data.session?.access_token;
      if (!token) return;
      await fetch(apiUrl("/api/notify-new-message"), {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
        body: JSON.stringify({ messageId }),
      });
    } catch (error) {
      console.error("notify new message failed:", error);
    }
  })();
}
