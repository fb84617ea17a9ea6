// A link that lets anyone join the selected group, to copy or to send by e-mail.
import { useState } from "react";
import { publicOrigin } from "../backend/settings";
import { writeClipboard } from "../ui/clipboard";
import { createInvite, emailInvite } from "./calls";
import type { Group } from "./records";

export type EmailStatus = "idle" | "sending" | "sent" | "error";

export function useInviteLink(userId: string | null) {
  const [groupInviteLink, setGroupInviteLink] = useState("");
  const [groupInviteId, setGroupInviteId] = useState("");
  const [linkCopied, setLinkCopied] = useState(false);
  const [inviteEmail, setInviteEmailState] = useState("");
  const [emailStatus, setEmailStatus] = useState<EmailStatus>("idle");

  const createLink = async (group: Group) => {
    if (!userId) return;
    const { data, error } = await createInvite(group, userId);
    if (error || !data) {
      console.error("create invite failed:", error);
      return;
    }
    const id = (data as { id: string }).id;
    setGroupInviteLink(`${publicOrigin()}/?join=${id}`);
    setGroupInviteId(id);
    setLinkCopied(false);
  };

  const copyLink = async () => {
    try {
      await writeClipboard(groupInviteLink);
      setLinkCopied(true);
    } catch {
      // No clipboard, or a refused one, leaves the link to be copied by hand.
    }
  };

  const setInviteEmail = (value: string) => {
    setInviteEmailState(value);
    setEmailStatus("idle");
  };

  const sendEmail = async () => {
    const email = inviteEmail.trim();
    if (!email || !groupInviteId) return;
    setEmailStatus("sending");
    try {
      const answer = await emailInvite(groupInviteId, email);
      const reply = answer.body as { ok?: unknown; error?: unknown } | null;
      if (answer.ok && reply?.ok === true) {
        setEmailStatus("sent");
        setInviteEmailState("");
      } else {
        console.error("email invite failed:", reply?.error ?? answer.status);
        setEmailStatus("error");
      }
    } catch (error) {
      console.error("email invite failed:", error);
      setEmailStatus("error");
    }
  };

  return {
    groupInviteLink,
    linkCopied,
    inviteEmail,
    setInviteEmail,
    emailStatus,
    createLink,
    copyLink,
    sendEmail,
    /** Forget the link shown: another group was opened, or the groups were read again. */
    clearLink: () => setGroupInviteLink(""),
  };
}

export type InviteLink = ReturnType<typeof useInviteLink>;
