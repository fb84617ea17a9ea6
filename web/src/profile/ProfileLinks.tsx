import { ArrowRight, Palette } from "lucide-react";
import { useNavigation } from "../ui/navigation";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { Card, CardTitle } from "./ProfileCard";

/** The ways on from the profile: the themes, the groups, and the site's pages. */
export function ProfileLinks() {
  const theme = useTheme();
  const { setScreen } = useNavigation();
  return (
    <>
      <button
        type="button"
        onClick={() => setScreen("themes")}
        className="flex items-center gap-2 px-4 py-3 rounded-sm text-sm"
        style={{ border: `1px solid ${withAlpha(theme.accent, 0.3)}`, background: theme.panel2 }}
      >
        <Palette size={14} /> Change your theme
      </button>

      <Card label="Your Groups">
        <CardTitle>Your Groups</CardTitle>
        <p className="text-sm mb-2" style={{ opacity: 0.7 }}>
          You're not part of a family or friend group yet.
        </p>
        <button
          type="button"
          onClick={() => setScreen("groups")}
          className="flex items-center gap-1 text-sm"
          style={{ color: theme.accentSoft }}
        >
          Explore group plans <ArrowRight size={13} />
        </button>
      </Card>

      <div className="flex flex-wrap gap-4 text-xs" style={{ opacity: 0.5 }}>
        <a href="/about.html" target="_blank" rel="noreferrer noopener">
          About
        </a>
        <a href="/support.html" target="_blank" rel="noreferrer noopener">
          Support
        </a>
        <a href="/privacy.html" target="_blank" rel="noreferrer noopener">
          Privacy Policy
        </a>
        <a href="/terms.html" target="_blank" rel="noreferrer noopener">
          Terms of Service
        </a>
      </div>
    </>
  );
}
