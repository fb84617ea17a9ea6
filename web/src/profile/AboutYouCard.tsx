import type { ReactNode } from "react";
import { Chip, FieldLabel, PronounsPicker, PublicToggle } from "../ui/atoms";
import { genderOptions } from "../ui/constants";
import { profileAgeMaxLength } from "../ui/profileLimits";
import { useTheme } from "../ui/ThemeContext";
import { Card, CardTitle, fieldClass, fieldStyle, Note } from "./ProfileCard";
import { useProfileState } from "./useProfile";

/** One private field with its switch to show it on the public profile. */
function PublicField({
  label,
  isPublic,
  togglePublic,
  children,
}: {
  label: string;
  isPublic: boolean;
  togglePublic: () => void;
  children: ReactNode;
}) {
  return (
    <div>
      <div className="flex items-center justify-between">
        <FieldLabel>{label}</FieldLabel>
        <PublicToggle value={isPublic} onToggle={togglePublic} />
      </div>
      {children}
    </div>
  );
}

/** Age, pronouns and gender: private, each public only by choice. */
export function AboutYouCard() {
  const theme = useTheme();
  const p = useProfileState();
  return (
    <Card label="About You">
      <CardTitle>About You (optional)</CardTitle>
      <Note>
        Never shown to group members or friends. "Public" also shows it on your public profile to anyone who finds you
        via search.
      </Note>
      <div className="flex flex-col gap-4">
        <PublicField label="Age" isPublic={p.publicAge} togglePublic={() => p.setPublicAge((v) => !v)}>
          <input
            aria-label="Age"
            type="number"
            min={0}
            placeholder="—"
            value={p.age}
            onChange={(e) => p.setAge(e.target.value.slice(0, profileAgeMaxLength))}
            className={fieldClass}
            style={fieldStyle(theme)}
          />
        </PublicField>
        <PublicField label="Pronouns" isPublic={p.publicPronouns} togglePublic={() => p.setPublicPronouns((v) => !v)}>
          <PronounsPicker pronouns={p.pronouns} setPronouns={p.setPronouns} />
        </PublicField>
        <PublicField
          label="Gender"
          isPublic={p.publicGenderIdentity}
          togglePublic={() => p.setPublicGenderIdentity((v) => !v)}
        >
          <div className="flex flex-wrap gap-1.5">
            {genderOptions.map((g) => (
              <Chip key={g} active={p.genderIdentity === g} onClick={() => p.setGenderIdentity(g)}>
                {g}
              </Chip>
            ))}
          </div>
        </PublicField>
      </div>
    </Card>
  );
}
