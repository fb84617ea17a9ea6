// A link anyone can join the selected group by: made on demand, then copied or sent by e-mail.
import { errorColour, outlinedButton, primaryButton, textInput } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { buttonClass, caption, faint, GroupCard, submit } from "./GroupCard";
import type { Group } from "./records";
import type { InviteLink } from "./useInviteLink";

export function InviteCard({ group, invite }: { group: Group; invite: InviteLink }) {
  const theme = useTheme();
  return (
    <GroupCard label="Invite someone">
      <div className={caption} style={{ color: theme.accentSoft }}>
        Invite Someone
      </div>
      <p className="text-[12px] mt-2 mb-3" style={faint(theme, 0.5)}>
        Share a link — anyone who opens it can join {group.name}, whether or not they have an account yet. Phone/text
        invites are still on the roadmap; this works today.
      </p>
      {invite.groupInviteLink ? (
        <>
          <div className="flex gap-2">
            <input
              readOnly
              aria-label="Invite link"
              value={invite.groupInviteLink}
              className="flex-1 rounded-sm px-3 py-2 text-[12px] font-mono"
              style={textInput(theme)}
            />
            <button type="button" className={buttonClass} style={primaryButton(theme)} onClick={invite.copyLink}>
              {invite.linkCopied ? "Copied" : "Copy"}
            </button>
          </div>
          <InviteByEmail invite={invite} />
        </>
      ) : (
        <button
          type="button"
          className={buttonClass}
          style={primaryButton(theme)}
          onClick={() => invite.createLink(group)}
        >
          Create invite link
        </button>
      )}
    </GroupCard>
  );
}

function InviteByEmail({ invite }: { invite: InviteLink }) {
  const theme = useTheme();
  const sending = invite.emailStatus === "sending";
  return (
    <>
      <div className={`${caption} mt-4 mb-2`} style={{ color: theme.accentSoft }}>
        Or Email It
      </div>
      <form className="flex gap-2" onSubmit={submit(invite.sendEmail)}>
        <input
          type="email"
          aria-label="Invite by e-mail"
          placeholder="name@example.com"
          value={invite.inviteEmail}
          onChange={(e) => invite.setInviteEmail(e.target.value)}
          className="flex-1 rounded-sm px-3 py-2 text-sm"
          style={textInput(theme)}
        />
        <button type="submit" disabled={sending} className={buttonClass} style={outlinedButton(theme)}>
          {sending ? "Sending…" : "Send"}
        </button>
      </form>
      {invite.emailStatus === "sent" && (
        <p className="text-[12px] mt-2" style={{ color: theme.accentSoft }}>
          Invite sent.
        </p>
      )}
      {invite.emailStatus === "error" && (
        <p className="text-[12px] mt-2" style={{ color: errorColour }}>
          Couldn't send that — try again.
        </p>
      )}
    </>
  );
}
