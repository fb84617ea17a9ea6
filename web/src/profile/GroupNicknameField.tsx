import { FieldLabel } from "../ui/atoms";
import { maxLengths } from "../ui/bounds";
import { useTheme } from "../ui/ThemeContext";
import { fieldClass, fieldStyle, Note } from "./ProfileCard";
import { useProfileState } from "./useProfile";

export function GroupNicknameField() {
  const theme = useTheme();
  const { familyNickname, setFamilyNickname } = useProfileState();
  return (
    <label className="block">
      <FieldLabel>Default nickname for new groups</FieldLabel>
      <Note>
        "Mommy," "Big Sister," whatever fits — used to seed your name the next time you join or create a group. Change
        your nickname within an existing group from that group's page in Groups.
      </Note>
      <input
        aria-label="Default nickname for new groups"
        value={familyNickname}
        maxLength={maxLengths.groupNickname}
        placeholder="e.g. Mommy"
        onChange={(e) => setFamilyNickname(e.target.value)}
        className={fieldClass}
        style={fieldStyle(theme)}
      />
    </label>
  );
}
