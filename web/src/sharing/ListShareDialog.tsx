// The owner's share dialog for one list: who accepted an invite to it (with remove and block), and a
// new invite link with the permission chosen. Self-contained: it reads the signed-in user itself and
// talks to the backend directly, so any screen can open it for a list kind, a trip or an event.
import { useEffect, useState } from "react";
import { Ban, Trash2, X } from "lucide-react";
import { useAuth } from "../session/AuthContext";
import { backendClient } from "../backend/backendClient";
import { publicOrigin } from "../backend/settings";
import { PAGE_SIZE, readAllPages } from "../store/firstLoad";
import { Chip } from "../ui/atoms";
import { fonts } from "../ui/looks";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import type { ListShare } from "./records";

export interface ListShareDialogProps {
  /** "category" for a list kind, "trip" or "event" for one container. */
  listType: "category" | "trip" | "event";
  /** The kind's name, or the trip's or event's id. */
  listKey: string;
  /** The kind's name, or the trip's or event's name. */
  listName: string;
  /** The owner's display name, shown to recipients. */
  ownerName: string;
  /** The close button; the opener then unmounts the dialog. */
  onClose: () => void;
}

export const listInviteLink = (inviteId: string, origin: string = publicOrigin()): string => `${origin}/?listjoin=${inviteId}`;

export function ListShareDialog({ listType, listKey, listName, ownerName, onClose }: ListShareDialogProps) {
  const theme = useTheme();
  const userId = useAuth()?.user?.id ?? null;
  const [shares, setShares] = useState<ListShare[]>([]);
  const [participantNames, setParticipantNames] = useState<Record<string, string>>({});
  const [invitePermission, setInvitePermission] = useState<"view" | "edit">("view");
  const [link, setLink] = useState("");
  const [copied, setCopied] = useState(false);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    if (!userId) return;
    let current = true;
    setLoading(true);
    const sharesQuery = readAllPages<ListShare>(
      (from, to) =>
        backendClient
          .from("list_shares")
          .select("*")
          .eq("owner_id", userId)
          .eq("list_type", listType)
          .eq("list_key", listKey)
          .order("created_at", { ascending: true })
          .order("id", { ascending: true })
          .range(from, to),
      PAGE_SIZE,
      "list_shares",
    ).then((read) => ({ data: read.ok ? read.rows : null }));
    const namesQuery = Promise.resolve(
      backendClient.rpc("list_participant_names", { p_owner: userId, p_type: listType, p_key: listKey }),
    ).catch(() => ({ data: null }));
    void Promise.all([sharesQuery, namesQuery]).then(([s, n]) => {
      if (!current) return;
      setShares(Array.isArray(s.data) ? (s.data as ListShare[]) : []);
      const names: Record<string, string> = {};
      if (Array.isArray(n.data)) for (const row of n.data as { user_id: string; name: string }[]) names[row.user_id] = row.name;
      setParticipantNames(names);
      setLoading(false);
    });
    return () => {
      current = false;
    };
  }, [userId, listType, listKey]);

  const createListInviteLink = async () => {
    if (!userId) return;
    try {
      const { data, error } = await backendClient
        .from("list_share_invites")
        .insert({ owner_id: userId, owner_name: ownerName || "Someone", list_type: listType, list_key: listKey, list_name: listName, permission: invitePermission })
        .select()
        .single();
      if (error || !data) {
        console.error("create list invite failed:", error);
        return;
      }
      setLink(listInviteLink((data as { id: string }).id));
      setCopied(false);
    } catch (error) {
      console.error("create list invite failed:", error);
    }
  };

  const copyListInviteLink = async () => {
    try {
      if (!navigator.clipboard) return;
      await navigator.clipboard.writeText(link);
      setCopied(true);
    } catch {
      // A refused clipboard leaves the link to be copied by hand.
    }
  };

  const removeShare = async (id: string) => {
    try {
      await backendClient.from("list_shares").delete().eq("id", id);
    } catch {
      // Not examined: the row comes back when the dialog opens again.
    }
    setShares((rows) => rows.filter((r) => r.id !== id));
  };

  const blockParticipant = async (share: ListShare) => {
    const target = String(share.shared_with_id ?? "");
    const name = participantNames[target] || "this person";
    const ok = window.confirm(
      `Block ${name}? They'll be removed from every group and shared list you're both in, and won't be able to reach you again. This is silent — they won't be told.`,
    );
    if (!ok) return;
    try {
      const { error } = await backendClient.rpc("block_user", { p_target: target });
      if (error) {
        console.error("block user failed:", error);
        return;
      }
    } catch (error) {
      console.error("block user failed:", error);
      return;
    }
    setShares((rows) => rows.filter((r) => r.shared_with_id !== target));
  };

  const accentButton = { background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono };

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center p-6" style={{ background: "rgba(0,0,0,0.6)" }} role="dialog" aria-label={`Share "${listName}"`}>
      <div className="w-full max-w-sm rounded-sm p-5 space-y-4" style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}`, color: theme.text, fontFamily: fonts.body }}>
        <div className="flex items-center justify-between">
          <div className="text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
            Share &quot;{listName}&quot;
          </div>
          <button type="button" aria-label="Close" onClick={onClose} style={{ color: withAlpha(theme.text, 0.5) }}>
            <X size={14} />
          </button>
        </div>
        <p className="text-xs" style={{ opacity: 0.5 }}>
          Anyone with the link can collaborate at the permission level you choose below.
        </p>
        {listType === "category" && (
          <p className="text-xs" style={{ color: theme.accentSoft, opacity: 0.85 }}>
            Heads up: sharing &quot;{listName}&quot; shares every task tagged {listName} — including ones you quick-added from Today, not just ones you added from this list's own page.
          </p>
        )}
        {!loading && shares.length > 0 && (
          <ul className="space-y-2">
            {shares.map((share) => (
              <li key={String(share.id)} data-share-line="" className="flex items-center justify-between text-sm">
                <span>
                  {participantNames[String(share.shared_with_id)] || "Member"}{" "}
                  <span className="text-xs" style={{ opacity: 0.4 }}>
                    ({share.permission === "edit" ? "can edit" : "can check off"})
                  </span>
                </span>
                <span className="flex items-center gap-2" style={{ opacity: 0.35 }}>
                  <button type="button" title="Block" aria-label="Block" onClick={() => void blockParticipant(share)}>
                    <Ban size={13} />
                  </button>
                  <button type="button" title="Remove from this list" aria-label="Remove from this list" onClick={() => void removeShare(String(share.id))}>
                    <Trash2 size={13} />
                  </button>
                </span>
              </li>
            ))}
          </ul>
        )}
        <div className="flex gap-2">
          <Chip active={invitePermission === "view"} onClick={() => setInvitePermission("view")}>
            Can check off
          </Chip>
          <Chip active={invitePermission === "edit"} onClick={() => setInvitePermission("edit")}>
            Can edit
          </Chip>
        </div>
        {link ? (
          <div className="flex gap-2">
            <input readOnly value={link} aria-label="Invite link" className="flex-1 min-w-0 px-2 py-1.5 rounded-sm text-xs" style={{ background: "transparent", border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text }} />
            <button type="button" onClick={() => void copyListInviteLink()} className="px-3 py-1.5 text-[11px] uppercase tracking-widest rounded-sm" style={accentButton}>
              {copied ? "Copied" : "Copy"}
            </button>
          </div>
        ) : (
          <button type="button" onClick={() => void createListInviteLink()} className="w-full px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm" style={accentButton}>
            Create invite link
          </button>
        )}
      </div>
    </div>
  );
}
