import { useAccount } from "../session/AccountContext";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { FaqList } from "./FaqList";
import { SupportTicketCard } from "./SupportTicketCard";

const eyebrowClass = "text-[10px] uppercase tracking-widest font-mono";

export function HelpScreen() {
  const theme = useTheme();
  const { userEmail } = useAccount();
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
      <FaqList />
      <SupportTicketCard userEmail={userEmail} />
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
