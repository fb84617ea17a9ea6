import { Search } from "lucide-react";
import { errorColour, fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { Card, CardTitle, fieldClass, fieldStyle, Note } from "./ProfileCard";
import { useProfileState } from "./useProfile";

/** The username (saved on leaving the field or on Save) and the switch that makes it searchable. */
export function UsernameCard() {
  const theme = useTheme();
  const p = useProfileState();
  return (
    <Card label="Username & Search">
      <CardTitle icon={<Search size={13} />}>Username &amp; Search</CardTitle>
      <Note>
        Pick a username so people can find you by searching. Nobody can search for you unless you also turn on
        "Discoverable" below — a username alone doesn't make you findable.
      </Note>
      <div className="flex gap-2">
        <input
          aria-label="Username"
          value={p.usernameDraft}
          placeholder="yourname"
          onChange={(e) => p.setUsernameDraft(e.target.value)}
          onBlur={() => void p.saveUsername()}
          className={fieldClass}
          style={fieldStyle(theme)}
        />
        <button
          type="button"
          disabled={p.usernameSaving}
          onClick={() => void p.saveUsername()}
          className="px-4 py-2 uppercase tracking-widest text-[11px] rounded-sm disabled:opacity-50"
          style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
        >
          {p.usernameSaving ? "Saving…" : "Save"}
        </button>
      </div>
      {p.usernameError && (
        <p className="text-xs mt-2" style={{ color: errorColour }}>
          {p.usernameError}
        </p>
      )}
      {p.usernameSaved && (
        <p role="status" className="text-xs mt-2" style={{ color: theme.accentSoft }}>
          {p.usernameSaved}
        </p>
      )}
      <div
        className="mt-4 pt-4 flex items-center justify-between gap-4"
        style={{ borderTop: `1px solid ${withAlpha(theme.text, 0.1)}` }}
      >
        <div>
          <div className="text-sm">Discoverable by username</div>
          <div className="text-xs" style={{ color: withAlpha(theme.text, 0.5) }}>
            Lets anyone find your profile by searching your username. Off by default.
          </div>
        </div>
        <button
          type="button"
          role="switch"
          aria-checked={p.discoverable}
          aria-label="Discoverable by username"
          onClick={() => p.setDiscoverable((v) => !v)}
          className="relative shrink-0 rounded-full"
          style={{ width: 40, height: 24, background: p.discoverable ? theme.accent : withAlpha(theme.text, 0.2) }}
        >
          <span
            className="absolute rounded-full"
            style={{ width: 16, height: 16, top: 4, left: p.discoverable ? 22 : 4, background: theme.panel }}
          />
        </button>
      </div>
    </Card>
  );
}
