import { Crown } from "lucide-react";
import { ChipChoice, FieldLabel, PronounsPicker, type SetState } from "../ui/atoms";
import { genderOptions } from "../ui/constants";
import { GlobalStyles } from "../ui/GlobalStyles";
import { profileAgeMaxLength, profileNameMaxLength } from "../ui/profileLimits";
import { ThemeContext } from "../ui/ThemeContext";
import { defaultTheme, withAlpha } from "../ui/theme";

export interface OnboardingProps {
  step: "name" | "about";
  nameDraft: string;
  setNameDraft: SetState<string>;
  /** Accepts the name: called only with a non-blank, trimmed draft. */
  onName: (name: string) => void;
  age: string;
  setAge: SetState<string>;
  pronouns: string[];
  setPronouns: SetState<string[]>;
  genderIdentity: string;
  setGenderIdentity: SetState<string>;
  onDone: () => void;
}

export function Onboarding(props: OnboardingProps) {
  const t = defaultTheme;
  const mono = "DM Mono, monospace";
  const primary = {
    background: t.accent,
    color: t.textOnAccent,
    fontFamily: mono,
  };
  const submitName = () => {
    const trimmed = props.nameDraft.trim();
    if (trimmed) props.onName(trimmed);
  };
  return (
    <ThemeContext.Provider value={t}>
      <div
        className="min-h-screen flex items-center justify-center p-6"
        style={{ background: t.bg, fontFamily: "Jost, sans-serif", color: t.text }}
      >
        <GlobalStyles />
        <div
          className="w-full max-w-sm p-8 rounded-sm text-center"
          style={{ background: t.panel, border: `1px solid ${withAlpha(t.text, 0.12)}` }}
        >
          <Crown size={22} color={t.accent} className="mx-auto mb-3" />
          <h1
            className="text-3xl"
            style={{ fontFamily: "Playfair Display, serif", fontWeight: 800, color: t.accentSoft }}
          >
            vantry
          </h1>
          <div className="text-[10px] mb-6" style={{ opacity: 0.4, letterSpacing: "0.1em" }}>
            by coravel co
          </div>
          {props.step === "name" ? (
            <div className="flex flex-col gap-4">
              <p className="text-sm" style={{ opacity: 0.65 }}>
                You already know how to make things happen. This just keeps it in order.
              </p>
              <input
                autoFocus
                value={props.nameDraft}
                maxLength={profileNameMaxLength}
                placeholder="Your name"
                onChange={(e) => props.setNameDraft(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") submitName();
                }}
                className="bg-transparent px-3 py-2 text-sm outline-none rounded-sm"
                style={{ border: `1px solid ${withAlpha(t.text, 0.25)}`, color: t.text }}
              />
              <button
                type="button"
                onClick={submitName}
                className="py-2.5 text-xs uppercase tracking-widest rounded-sm"
                style={primary}
              >
                Continue
              </button>
            </div>
          ) : (
            <div className="flex flex-col gap-4">
              <p className="text-sm" style={{ opacity: 0.65 }}>
                A little more, so this can feel like yours. Entirely optional — you can change or skip any of this later
                in Profile.
              </p>
              <label>
                <FieldLabel>Age (optional)</FieldLabel>
                <input
                  type="number"
                  min="0"
                  placeholder="—"
                  value={props.age}
                  onChange={(e) => props.setAge(e.target.value.slice(0, profileAgeMaxLength))}
                  className="w-full bg-transparent px-3 py-2 text-sm outline-none rounded-sm"
                  style={{ border: `1px solid ${withAlpha(t.text, 0.25)}`, color: t.text }}
                />
              </label>
              <div>
                <FieldLabel>Pronouns</FieldLabel>
                <PronounsPicker pronouns={props.pronouns} setPronouns={props.setPronouns} />
              </div>
              <ChipChoice
                label="Gender"
                options={genderOptions}
                value={props.genderIdentity}
                onChoose={(g) => props.setGenderIdentity(g)}
              />
              <button
                type="button"
                onClick={props.onDone}
                className="py-2.5 text-xs uppercase tracking-widest rounded-sm"
                style={primary}
              >
                Enter Vantry
              </button>
              <button
                type="button"
                onClick={props.onDone}
                className="text-xs text-center"
                style={{ color: t.text, opacity: 0.5 }}
              >
                Skip for now
              </button>
            </div>
          )}
        </div>
      </div>
    </ThemeContext.Provider>
  );
}
