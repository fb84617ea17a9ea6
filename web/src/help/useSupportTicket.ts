// The "Still Stuck?" form's state: the draft, sending, the thank-you and the error line.
import { useRef, useState, type FormEvent } from "react";
import { useAuth } from "../session/AuthContext";
import { announceTicket, storeTicket } from "./calls";

export function useSupportTicket(userEmail: string) {
  const userId = useAuth()?.user?.id ?? null;
  const [ticketSubject, setTicketSubject] = useState("");
  const [ticketMessage, setTicketMessage] = useState("");
  const [ticketSending, setTicketSending] = useState(false);
  const [ticketSent, setTicketSent] = useState(false);
  const [ticketError, setTicketError] = useState("");
  // A second submit before the first has settled would store the ticket twice.
  const sending = useRef(false);

  const submitTicket = async (event: FormEvent) => {
    event.preventDefault();
    if (sending.current) return;
    const subject = ticketSubject.trim();
    const message = ticketMessage.trim();
    if (!subject || !message) return;
    sending.current = true;
    setTicketSending(true);
    setTicketError("");
    const error = await storeTicket({ userId, email: userEmail, subject, message });
    if (error) {
      console.error("submit ticket failed:", error);
      setTicketError("Couldn't send that — try again in a moment.");
      setTicketSending(false);
      sending.current = false;
      return;
    }
    await announceTicket(subject);
    setTicketSubject("");
    setTicketMessage("");
    setTicketSending(false);
    setTicketSent(true);
    sending.current = false;
  };

  return {
    ticketSubject,
    setTicketSubject,
    ticketMessage,
    setTicketMessage,
    ticketSending,
    ticketSent,
    ticketError,
    submitTicket,
  };
}
