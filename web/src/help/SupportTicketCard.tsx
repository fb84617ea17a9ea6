import { Send } from "lucide-react";
import { maxLengths } from "../ui/bounds";
import { errorColour, primaryButton, textInput } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { useSupportTicket } from "./useSupportTicket";

const eyebrowClass = "text-[10px] uppercase tracking-widest font-mono";

/** "Still Stuck?": a subject and a message sent as a support ticket, then a thank-you line. */
export function SupportTicketCard({ userEmail }: { userEmail: string }) {
  const theme = useTheme();
  const t = useSupportTicket(userEmail);
  return (
    <section
      aria-label="Still Stuck?"
      className="rounded-sm p-5"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.accent, 0.3)}` }}
    >
      <div className={`${eyebrowClass} mb-3`} style={{ color: theme.accentSoft }}>
        Still Stuck?
      </div>
      {t.ticketSent ? (
        <p className="text-[14px]" style={{ color: withAlpha(theme.text, 0.75) }}>
          {`Sent — we'll get back to you at ${userEmail}.`}
        </p>
      ) : (
        <form onSubmit={t.submitTicket} className="space-y-3">
          <input
            type="text"
            value={t.ticketSubject}
            maxLength={maxLengths.ticketSubject}
            onChange={(event) => t.setTicketSubject(event.target.value)}
            placeholder="What's up?"
            aria-label="Subject"
            className="w-full rounded-sm px-3 py-2 text-[14px] outline-none"
            style={textInput(theme)}
          />
          <textarea
            rows={4}
            value={t.ticketMessage}
            maxLength={maxLengths.ticketMessage}
            onChange={(event) => t.setTicketMessage(event.target.value)}
            placeholder="Tell us more…"
            aria-label="Message"
            className="w-full rounded-sm px-3 py-2 text-[14px] outline-none resize-none"
            style={textInput(theme)}
          />
          {t.ticketError ? (
            <p className="text-[12px]" style={{ color: errorColour }}>
              {t.ticketError}
            </p>
          ) : null}
          <button
            type="submit"
            disabled={t.ticketSending}
            className="inline-flex items-center rounded-sm px-4 py-2 text-[11px] uppercase tracking-widest disabled:opacity-50"
            style={primaryButton(theme)}
          >
            <Send size={12} aria-hidden="true" />
            {` ${t.ticketSending ? "Sending…" : "Send"}`}
          </button>
        </form>
      )}
    </section>
  );
}
