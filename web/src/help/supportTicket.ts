// Storing a support ticket and announcing it to the application server.
import { backendClient } from "../backend/backendClient";
import { NOTICE_TIMEOUT_MS, postApi } from "../backend/postApi";

export interface TicketDraft {
  userId: string | null;
  email: string;
  subject: string;
  message: string;
}

/** Inserts the ticket; the backend fills the address from the account. Resolves to the error, or null. */
export async function storeTicket(draft: TicketDraft): Promise<unknown> {
  try {
    const { error } = await backendClient.from("support_tickets").insert({
      user_id: draft.userId,
      email: draft.email,
      subject: draft.subject,
      message: draft.message,
    });
    return error ?? null;
  } catch (error) {
    return error ?? new Error("insert failed");
  }
}

/** Tells the application server, without waiting; its answer and any failure are ignored. */
export async function announceTicket(subject: string): Promise<void> {
  let token: string | undefined;
  try {
    token = (await backendClient.auth.getSession()).data.session?.access_token;
  } catch {
    return;
  }
  if (!token) return;
  postApi("/api/notify-support-ticket", { subject }, { accessToken: async () => token ?? null, timeoutMs: NOTICE_TIMEOUT_MS }).catch(() => {});
}
