// The lists home: the pending list invite, the lists shared with the user, and the ten list kinds
// with their favourite and public toggles.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Globe, Pencil, Star, Users } from "lucide-react";
import { useAuth } from "../session/AuthContext";
import { backendClient } from "../backend/backendClient";
import { isUuid } from "../backend/invites";
import type { ListsScreenProps } from "../shell/screens";
import type { ListShareInvite } from "../sharing/records";
import { errorColour, fonts } from "../ui/looks";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { listKinds } from "./kinds";

const badLink = "That invite link doesn't look right.";
const acceptFailed = "Couldn't accept that invite — try again.";

export function ListsScreen({
  setActiveListCategory,
  setScreen,
  listShares,
  setActiveSharedList,
  pendingListInviteId,
  clearPendingListInvite,
  acceptListInvite,
  favoriteLists,
  toggleFavoriteList,
  publicLists,
  togglePublicList,
}: ListsScreenProps) {
  const theme = useTheme();
  const userId = useAuth()?.user?.id ?? null;
  const [invite, setInvite] = useState<ListShareInvite | null>(null);
  const [message, setMessage] = useState("");
  const [accepting, setAccepting] = useState(false);
  const asked = useRef<string | null>(null);

  const isFavoriteList = (type: string, key: string) => favoriteLists.some((r) => r.type === type && r.key === key);
  const isPublicList = (type: string, key: string) => publicLists.some((r) => r.type === type && r.key === key);

  useEffect(() => {
    asked.current = pendingListInviteId;
    if (!pendingListInviteId) return;
    const id = pendingListInviteId;
    if (!isUuid(id)) {
      setInvite(null);
      setMessage(badLink);
      return;
    }
    Promise.resolve(backendClient.rpc("get_list_share_invite", { p_id: id })).then(
      ({ data, error }) => {
        if (asked.current !== id) return;
        const row = Array.isArray(data) ? (data[0] as ListShareInvite | undefined) : undefined;
        if (error || !row) {
          setInvite(null);
          setMessage(badLink);
          return;
        }
        // One's own link offers nothing to accept.
        if (row.owner_id === userId) {
          setInvite(null);
          clearPendingListInvite();
          return;
        }
        setInvite(row);
      },
      () => {
        if (asked.current === id) setMessage(badLink);
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- read again only for a new id
  }, [pendingListInviteId]);

  const acceptPendingInvite = async () => {
    if (!invite || accepting) return;
    setAccepting(true);
    const ok = await acceptListInvite(invite);
    setAccepting(false);
    if (ok === true) {
      setInvite(null);
      setMessage("");
      clearPendingListInvite();
    } else {
      setMessage(acceptFailed);
    }
  };

  const declinePendingInvite = () => {
    setInvite(null);
    clearPendingListInvite();
  };

  const kinds = [...listKinds.filter((k) => isFavoriteList("category", k.key)), ...listKinds.filter((k) => !isFavoriteList("category", k.key))];
  const shares = [
    ...listShares.filter((s) => s.id && isFavoriteList("shared", s.id)),
    ...listShares.filter((s) => !(s.id && isFavoriteList("shared", s.id))),
  ];

  return (
    <div className="p-6 md:p-10 max-w-4xl mx-auto space-y-6" style={{ color: theme.text, fontFamily: fonts.body }}>
      {invite && (
        <div className="rounded-sm p-4 space-y-3" role="region" aria-label="List invite" style={{ border: `1px solid ${withAlpha(theme.accent, 0.4)}`, background: theme.panel2 }}>
          <p className="text-sm">
            <span style={{ color: theme.accentSoft }}>{invite.owner_name || "Someone"}</span>
            {" invited you to "}
            {invite.permission === "edit" ? "edit" : "check off items on"}
            {" their "}
            <span style={{ color: theme.accentSoft }}>{invite.list_name}</span>
            {" list."}
          </p>
          <div className="flex gap-2">
            <button
              type="button"
              disabled={accepting}
              onClick={() => void acceptPendingInvite()}
              className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm disabled:opacity-50"
              style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
            >
              Accept
            </button>
            <button
              type="button"
              onClick={declinePendingInvite}
              className="px-4 py-2 text-[11px] uppercase tracking-widest rounded-sm"
              style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, fontFamily: fonts.mono }}
            >
              Decline
            </button>
          </div>
        </div>
      )}
      {message && (
        <p className="text-xs" role="alert" style={{ color: errorColour }}>
          {message}
        </p>
      )}

      {shares.length > 0 && (
        <section className="space-y-3">
          <div className="text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
            Shared With You
          </div>
          <div className="grid grid-cols-2 lg:grid-cols-4 gap-3">
            {shares.map((share, i) => (
              <div
                key={share.id ?? i}
                role="button"
                tabIndex={0}
                data-share-card=""
                onClick={() => {
                  setActiveSharedList(share);
                  setScreen("shared-list");
                }}
                onKeyDown={onOwnEnter(() => {
                  setActiveSharedList(share);
                  setScreen("shared-list");
                })}
                className="rounded-sm p-4 text-left cursor-pointer"
                style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
              >
                <div className="flex items-center justify-between">
                  <Users size={18} style={{ color: theme.accent }} />
                  <div className="flex items-center gap-2">
                    {share.permission === "edit" && <Pencil size={12} aria-label="Can edit" style={{ color: theme.accentSoft }} />}
                    <StarButton theme={theme} on={!!share.id && isFavoriteList("shared", share.id)} onClick={() => share.id && toggleFavoriteList("shared", share.id)} />
                  </div>
                </div>
                <div className="mt-3 text-lg" style={{ fontFamily: fonts.heading }}>
                  {share.list_name}
                </div>
                <div className="text-xs" style={{ opacity: 0.5 }}>
                  shared by {share.owner_name || "someone"}
                </div>
              </div>
            ))}
          </div>
        </section>
      )}

      <header>
        <div className="text-[10px] uppercase tracking-widest font-mono" style={{ color: theme.accentSoft }}>
          Specialized Lists
        </div>
        <h1 className="text-3xl md:text-4xl mt-1" style={{ fontFamily: fonts.heading }}>
          Run every part of your life, on purpose.
        </h1>
        <p className="text-sm mt-2" style={{ opacity: 0.6 }}>
          Themed lists built for the areas you're already juggling — each one tracked and nudged the same way as your daily list.
        </p>
      </header>

      <div className="grid grid-cols-2 lg:grid-cols-4 gap-3">
        {kinds.map((kind) => {
          const Icon = kind.icon;
          const isPublic = isPublicList("category", kind.key);
          return (
            <div
              key={kind.key}
              role="button"
              tabIndex={0}
              data-kind={kind.key}
              onClick={() => {
                setActiveListCategory(kind.key);
                setScreen("list-detail");
              }}
              onKeyDown={onOwnEnter(() => {
                setActiveListCategory(kind.key);
                setScreen("list-detail");
              })}
              className="rounded-sm p-4 text-left cursor-pointer"
              style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
            >
              <div className="flex items-center justify-between">
                <Icon size={20} style={{ color: theme.accent }} />
                <div className="flex items-center gap-2">
                  <button
                    type="button"
                    title={isPublic ? "Public on your profile — click to make private" : "Show on your public profile"}
                    aria-pressed={isPublic}
                    onClick={(e) => {
                      e.stopPropagation();
                      togglePublicList("category", kind.key);
                    }}
                    style={isPublic ? { color: theme.accent, opacity: 1 } : { color: theme.text, opacity: 0.3 }}
                  >
                    <Globe size={14} />
                  </button>
                  <StarButton theme={theme} on={isFavoriteList("category", kind.key)} onClick={() => toggleFavoriteList("category", kind.key)} />
                </div>
              </div>
              <div className="mt-3 text-lg" style={{ fontFamily: fonts.heading }}>
                {kind.key}
              </div>
              <div className="text-xs mt-1" style={{ opacity: 0.5 }}>
                {kind.desc}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}

/** Enter on the card itself opens it; Enter on one of its buttons is that button's own. */
const onOwnEnter = (open: () => void) => (e: KeyboardEvent<HTMLElement>) => {
  if (e.key === "Enter" && e.target === e.currentTarget) open();
};

function StarButton({ theme, on, onClick }: { theme: Theme; on: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      title={on ? "Remove from favourites" : "Add to favourites"}
      aria-pressed={on}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
      style={on ? { color: theme.accent, opacity: 1 } : { color: theme.text, opacity: 0.3 }}
    >
      <Star size={14} fill={on ? theme.accent : "none"} />
    </button>
  );
}
