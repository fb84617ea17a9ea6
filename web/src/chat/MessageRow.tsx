// One message in its row: the sender's avatar and name where a run starts, one's own edit and delete.
import type { ReactNode } from "react";
import { Pencil, Trash2 } from "lucide-react";
import { Avatar } from "../profile/Avatar";
import { withAlpha } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import type { Message, Participant } from "./records";

export interface MessageRowProps {
  m: Message;
  own: boolean;
  /** Opens a run: the avatar and the sender's name show, and the row stands further apart. */
  run: boolean;
  sender: Participant | undefined;
  me: Participant | undefined;
  editable: boolean;
  onEdit: () => void;
  onDelete: () => void;
  children: ReactNode;
}

export function MessageRow({ m, own, run, sender, me, editable, onEdit, onDelete, children }: MessageRowProps) {
  const theme = useTheme();
  return (
    <div
      data-message-id={m.id}
      className={`group flex items-end gap-2 ${own ? "justify-end" : "justify-start"}`}
      style={{ marginTop: run ? 12 : 2 }}
    >
      {!own && <RunAvatar run={run} person={sender} />}
      {own && editable && (
        <span className="flex gap-1 opacity-0 group-hover:opacity-100">
          <button type="button" title="Edit" aria-label="Edit" onClick={onEdit}>
            <Pencil size={12} color={withAlpha(theme.text, 0.4)} />
          </button>
          <button type="button" title="Delete" aria-label="Delete" onClick={onDelete}>
            <Trash2 size={12} color={withAlpha(theme.text, 0.4)} />
          </button>
        </span>
      )}
      <div className={`flex flex-col max-w-[75%] ${own ? "items-end" : "items-start"}`}>
        {run && (
          <div className="text-[10px] uppercase tracking-widest font-mono mb-1" style={{ color: theme.accentSoft }}>
            {own ? "You" : (sender?.name ?? "Member")}
          </div>
        )}
        {children}
      </div>
      {own && <RunAvatar run={run} person={me} />}
    </div>
  );
}

function RunAvatar({ run, person }: { run: boolean; person: Participant | undefined }) {
  if (!run) return <span className="w-6 shrink-0" />;
  return (
    <Avatar
      avatarUrl={person?.avatar_url ?? null}
      avatarChoice={person?.avatar_choice ?? null}
      name={person?.name ?? ""}
      sizeClass="w-6 h-6 text-[10px]"
    />
  );
}
