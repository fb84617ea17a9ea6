// The pieces the Groups screen's sections share: the card each section sits on, its caption and
// buttons, and a member's round initial.
import type { CSSProperties, FormEvent, ReactNode } from "react";
import { card, fonts } from "../ui/looks";
import { safePicture } from "../backend/safeUrl";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import type { GroupMemberStats } from "./records";

export const caption = "text-[10px] uppercase tracking-widest font-mono";
export const buttonClass = "uppercase tracking-widest text-[11px] rounded-sm px-4 py-2 disabled:opacity-50";

/** The theme's text colour at an opacity. */
export const faint = (theme: Theme, opacity: number): CSSProperties => ({ color: withAlpha(theme.text, opacity) });

export const submit = (run: () => void) => (e: FormEvent) => {
  e.preventDefault();
  run();
};

export function GroupCard({ label, children, style }: { label: string; children: ReactNode; style?: CSSProperties }) {
  const theme = useTheme();
  return (
    <section aria-label={label} className="rounded-sm p-5" style={{ ...card(theme), ...style }}>
      {children}
    </section>
  );
}

export function MemberInitial({ member }: { member: GroupMemberStats }) {
  const theme = useTheme();
  const photo = safePicture(member.avatar_url);
  return (
    <div
      className="w-7 h-7 rounded-full shrink-0 overflow-hidden flex items-center justify-center text-[13px]"
      style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.heading }}
    >
      {photo ? (
        <img src={photo} alt="" className="w-full h-full object-cover" />
      ) : (
        (member.name?.[0] ?? "?").toUpperCase()
      )}
    </div>
  );
}
