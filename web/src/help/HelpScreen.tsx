import { useRef, useState, type FormEvent } from "react";
import { ChevronRight, Send } from "lucide-react";
import { useAuth } from "../session/AuthContext";
import type { HelpScreenProps } from "../shell/screens";
import { errorColour, fonts, primaryButton, textInput } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { faqEntries } from "./faq";
import { announceTicket, storeTicket } from "./supportTicket";
import { maxLengths } from "../ui/bounds";

const eyebrowClass = "text-[10px] uppercase tracking-widest font-mono";

export function HelpScreen({ userEmail }: HelpScreenProps) {
  const theme = useTheme();
  const userId = useAuth()?.user?.id ?? null;
  const [openFaqIndex, setOpenFaqIndex] = useState<number | null>(null);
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

  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-6" style={{ color: theme.text, fontFamily: fonts.body }}>
      <header>
        <div className={eyebrowClass} style={{ color: theme.accentSoft }}>
          We've Got You
        </div>
        <h1 className="text-[30px] mt-1" style={{ fontFamily: fonts.heading, color: theme.text }}>
          Help
        </h1>
        <p className="text-[14px] mt-2 max-w-lg" style={{ color: withAlpha(theme.text, 0.55) }}>
          A quick rundown of how everything works, and a direct line if something's not.
        </p>
      </header>

      <div className="space-y-2">
        {faqEntries.map((entry, index) => {
          const open = openFaqIndex === index;
          return (
            <div
              key={entry.q}
              className="rounded-sm"
              style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
            >
              <button
                type="button"
                aria-expanded={open}
                onClick={() => setOpenFaqIndex(open ? null : index)}
                className="w-full flex items-center justify-between gap-4 px-4 py-3 text-left"
              >
                <span className="text-[14px]" style={{ color: theme.text }}>
                  {entry.q}
                </span>
                <ChevronRight
                  size={14}
                  aria-hidden="true"
                  className="shrink-0"
                  style={{
                    color: theme.text,
                    opacity: 0.4,
                    transform: open ? "rotate(90deg)" : "none",
                    transition: "transform 0.15s",
                  }}
                />
              </button>
              {open ? (
                <p className="px-4 pb-4 text-[14px] leading-relaxed" style={{ color: withAlpha(theme.text, 0.65) }}>
                  {entry.a}
                </p>
              ) : null}
            </div>
          );
        })}
      </div>

      <section
        aria-label="Still Stuck?"
        className="rounded-sm p-5"
        style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.accent, 0.3)}` }}
      >
        <div className={`${eyebrowClass} mb-3`} style={{ color: theme.accentSoft }}>
          Still Stuck?
        </div>
        {ticketSent ? (
          <p className="text-[14px]" style={{ color: withAlpha(theme.text, 0.75) }}>
            {`Sent — we'll get back to you at ${userEmail}.`}
          </p>
        ) : (
          <form onSubmit={submitTicket} className="space-y-3">
            <input
              type="text"
              value={ticketSubject}
              maxLength={maxLengths.ticketSubject}
              onChange={(event) => setTicketSubject(event.target.value)}
              placeholder="What's up?"
              aria-label="Subject"
              className="w-full rounded-sm px-3 py-2 text-[14px] outline-none"
              style={textInput(theme)}
            />
            <textarea
              rows={4}
              value={ticketMessage}
              maxLength={maxLengths.ticketMessage}
              onChange={(event) => setTicketMessage(event.target.value)}
              placeholder="Tell us more…"
              aria-label="Message"
              className="w-full rounded-sm px-3 py-2 text-[14px] outline-none resize-none"
              style={textInput(theme)}
            />
            {ticketError ? (
              <p className="text-[12px]" style={{ color: errorColour }}>
                {ticketError}
              </p>
            ) : null}
            <button
              type="submit"
              disabled={ticketSending}
              className="inline-flex items-center rounded-sm px-4 py-2 text-[11px] uppercase tracking-widest disabled:opacity-50"
              style={primaryButton(theme)}
            >
              <Send size={12} aria-hidden="true" />
              {` ${ticketSending ? "Sending…" : "Send"}`}
            </button>
          </form>
        )}
      </section>

      <p className="text-[12px]" style={{ color: withAlpha(theme.text, 0.4) }}>
        {"Curious about the brand behind Vantry? "}
        <a href="/about.html" style={{ color: theme.accentSoft }}>
          Read about us
        </a>
        .
      </p>
    </div>
  );
}
