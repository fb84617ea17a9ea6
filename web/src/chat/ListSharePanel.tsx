// Above the composer: which list kind to share in this chat, and whether it can be edited.
import { listKinds } from "../lists/kinds";
import { Chip } from "../ui/atoms";
import { outlinedButton, primaryButton } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { buttonClass, eyebrowClass } from "./looks";
import type { useListShare } from "./useComposer";

export function ListSharePanel({ share }: { share: ReturnType<typeof useListShare> }) {
  const theme = useTheme();
  return (
    <section aria-label="Share A List In This Chat" className="flex flex-col gap-2">
      <div className={eyebrowClass} style={{ color: theme.accentSoft }}>
        Share A List In This Chat
      </div>
      <div className="flex flex-wrap gap-2">
        {listKinds.map((k) => (
          <Chip key={k.key} active={share.shareKind === k.key} onClick={() => share.setShareKind(k.key)}>
            {k.key}
          </Chip>
        ))}
      </div>
      <div className="flex flex-wrap gap-2">
        <Chip active={share.sharePermission === "view"} onClick={() => share.setSharePermission("view")}>
          Can check off
        </Chip>
        <Chip active={share.sharePermission === "edit"} onClick={() => share.setSharePermission("edit")}>
          Can edit
        </Chip>
      </div>
      <div className="flex gap-2">
        <button
          type="button"
          className={buttonClass}
          style={primaryButton(theme)}
          disabled={!share.shareKind}
          onClick={() => void share.send()}
        >
          Send
        </button>
        <button
          type="button"
          className={buttonClass}
          style={outlinedButton(theme)}
          onClick={() => share.setSharePanelOpen(false)}
        >
          Cancel
        </button>
      </div>
    </section>
  );
}
