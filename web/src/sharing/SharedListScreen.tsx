// A list that belongs to another user: shared with the viewer ("shared-list"), or a friend's public
// list ("public-list", a look only). It closes when the share itself goes.
import { useAccessToken } from "../backend/feed";
import { useSharedTodayKey } from "../store/TodayKey";
import { useAuth } from "../session/AuthContext";
import { fonts } from "../ui/looks";
import { useNavigation } from "../ui/navigation";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { AddSharedItemForm } from "./AddSharedItemForm";
import type { ListShare } from "./records";
import { SharedItemRow } from "./SharedItemRow";
import { shownItems } from "./sharedItems";
import { SharedListHeader } from "./SharedListHeader";
import { useAddSharedItem } from "./useAddSharedItem";
import { useParticipantNames } from "./useParticipantNames";
import { useShareClosed } from "./useShareClosed";
import { useSharedItems } from "./useSharedItems";
import { useSharingState } from "./useSharing";

/** The share opened from the lists home; leaving it returns there. */
export function SharedListScreen() {
  const { activeSharedList: share, leaveListShare } = useSharingState();
  const { setScreen } = useNavigation();
  if (!share) return null;
  const onLeave = async () => {
    if (share.id) await leaveListShare(share.id);
    setScreen("lists");
  };
  return <SharedListView share={share} onBack={() => setScreen("lists")} onLeave={onLeave} />;
}

/** A friend's public list opened from their profile card; back returns to Friends. */
export function PublicListScreen() {
  const { activePublicList: list } = useSharingState();
  const { setScreen } = useNavigation();
  if (!list) return null;
  return <SharedListView share={{ ...list, permission: "public" }} onBack={() => setScreen("friends")} />;
}

export interface SharedListViewProps {
  share: ListShare;
  onBack: () => void;
  /** Only a share can be left: a public list has no way out but back. */
  onLeave?: () => Promise<void>;
}

export function SharedListView({ share, onBack, onLeave }: SharedListViewProps) {
  const theme = useTheme();
  const today = useSharedTodayKey();
  const viewer = useAuth()?.user?.id ?? "";
  const canEdit = share.permission === "edit";
  const isPublic = share.permission === "public";
  const token = useAccessToken(viewer);
  const list = useSharedItems(share, viewer, token);
  const names = useParticipantNames(share.owner_id, share.list_type, share.list_key, !isPublic);
  useShareClosed(isPublic ? undefined : share.id, token, onBack);
  const add = useAddSharedItem(share, today, canEdit, () => void list.loadSharedItems());
  const rows = shownItems(list.items, today);
  const doneBy = (userId: string) => (userId === viewer ? "you" : names[userId] || "someone");

  return (
    <div className="p-6 md:p-10 max-w-2xl mx-auto space-y-5" style={{ color: theme.text, fontFamily: fonts.body }}>
      <SharedListHeader share={share} onBack={onBack} />
      <div
        className="rounded-sm p-4 space-y-1"
        style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
      >
        {list.loading ? (
          <p className="text-sm" style={{ opacity: 0.5 }}>
            Loading…
          </p>
        ) : rows.length === 0 ? (
          <p className="text-sm" style={{ opacity: 0.5 }}>
            Nothing here yet.
          </p>
        ) : (
          rows.map((item) => (
            <SharedItemRow
              key={item.t.id}
              item={item}
              permission={share.permission}
              doneBy={doneBy}
              onToggle={(taskId, day, done) => void list.toggleSharedItem(taskId, day, done)}
              onDelete={(taskId) => void list.deleteSharedItem(taskId)}
            />
          ))
        )}
      </div>
      {canEdit && <AddSharedItemForm add={add} />}
      {onLeave && (
        <button type="button" onClick={() => void onLeave()} className="text-xs" style={{ opacity: 0.4 }}>
          Leave this shared list
        </button>
      )}
    </div>
  );
}
