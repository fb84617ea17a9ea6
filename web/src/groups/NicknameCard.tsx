// The user's name in the selected group, saved as it is typed.
import { maxLengths } from "../ui/bounds";
import { errorColour, textInput } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { caption, faint, GroupCard } from "./GroupCard";
import type { Group } from "./records";
import type { GroupNickname } from "./useGroupNickname";

export function NicknameCard({ group, nickname }: { group: Group; nickname: GroupNickname }) {
  const theme = useTheme();
  return (
    <GroupCard label="Nickname">
      <div className={caption} style={{ color: theme.accentSoft }}>
        Your Name In {group.name}
      </div>
      <p className="text-[12px] mt-2 mb-3" style={faint(theme, 0.5)}>
        What people see next to your stats in this group — "Mommy," "Big Sister," whatever fits. Only affects{" "}
        {group.name}; other groups keep their own nickname.
      </p>
      <input
        aria-label="Your name in this group"
        value={nickname.nicknameDraft}
        disabled={!nickname.ready}
        maxLength={maxLengths.groupNickname}
        onChange={(e) => nickname.setNicknameDraft(e.target.value)}
        placeholder="e.g. Mommy"
        className="w-full rounded-sm px-3 py-2 text-sm"
        style={textInput(theme)}
      />
      {nickname.nicknameError && (
        <p role="alert" className="text-[12px] mt-2" style={{ color: errorColour }}>
          {nickname.nicknameError}
        </p>
      )}
    </GroupCard>
  );
}
