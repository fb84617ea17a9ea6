// Storing a support ticket and announcing it to the application server.
import type { Session } from "@supabase/supabase-js";
import { backendClient } from "../backend/backendClient";
import { NOTICE_TIMEOUT_MS, postApi } from "../backend/postApi";
import { settle } from "../backend/query";

export interface TicketDraft {
  userId: string | null;
  email: string;
  subject: string;
  message: string;
}

/** Inserts the ticket; the backend fills the address from the account. Resolves to the error, or null. */
export async function storeTicket(draft: TicketDraft): Promise<unknown> {
  const { error } = await settle(
    backendClient.from("support_tickets").insert({
      user_id: draft.userId,
      email: draft.email,
      subject: draft.subject,
      message: draft.message,
    }),
  );
  return error;
}

/** Tells the application server, without waiting; its answer and any failure are ignored. */
export async function announceTicket(subject: string): Promise<void> {
  const { data } = await settle<{ session: Session | null }>(backendClient.auth.getSession());
  const token = data?.session?.access_token;
  if (!token) return;
  postApi(
    "/api/notify-support-ticket",
    { subject },
    { accessToken: async () => token, timeoutMs: NOTICE_TIMEOUT_MS },
  ).catch(() => {});
}
