import { outlinedButton, primaryButton } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { PersonCircle } from "./PersonCircle";
import type { IncomingRequest } from "./records";
import { filled, SectionCard } from "./SectionCard";

/** A request from someone to be friends, with its two answers. */
export function FriendRequestCard({
  request,
  respond,
}: {
  request: IncomingRequest;
  respond: (requestId: string, accept: boolean) => Promise<void>;
}) {
  const theme = useTheme();
  return (
    <SectionCard accent label="Friend request">
      <div className="flex flex-wrap items-center gap-3">
        <div className="flex items-center gap-3 min-w-0 flex-1">
          <PersonCircle url={request.avatar_url} name={request.name} size={32} />
          <p className="text-sm min-w-0">
            <strong>{request.name}</strong> wants to be friends.
          </p>
        </div>
        <div className="flex gap-2 ml-auto">
          <button
            type="button"
            className={filled}
            style={outlinedButton(theme)}
            onClick={() => void respond(request.id, false)}
          >
            Decline
          </button>
          <button
            type="button"
            className={filled}
            style={primaryButton(theme)}
            onClick={() => void respond(request.id, true)}
          >
            Accept
          </button>
        </div>
      </div>
    </SectionCard>
  );
}
