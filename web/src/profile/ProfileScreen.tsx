import { useRef, useState, type ChangeEvent, type CSSProperties, type ReactNode } from "react";
import {
  ArrowRight,
  Award,
  Camera,
  ChevronRight,
  Eye,
  EyeOff,
  Flame,
  LogOut,
  Palette,
  Search,
  Shield,
  Trophy,
  X,
} from "lucide-react";
import { formatMonthYear, timeZones } from "../store/dates";
import type { ProfileScreenProps } from "../shell/screens";
import { Chip, FieldLabel, PronounsPicker, PublicToggle } from "../ui/atoms";
import { Avatar, avatarChoices } from "../ui/Avatar";
import { genderOptions, profileBackgroundPresets } from "../ui/constants";
import { errorColour, fonts, screenCaption, screenHeading, textInput } from "../ui/looks";
import { PhotoCropper } from "../ui/PhotoCropper";
import { profileAgeMaxLength, profileNameMaxLength, profileTaglineMaxLength } from "../ui/profileLimits";
import { cssUrl, safePicture } from "../ui/safeUrl";
import { withAlpha, type Theme } from "../ui/theme";
import { useTheme } from "../ui/ThemeContext";
import { uploadFailedText } from "./pictures";
import { maxLengths } from "../ui/bounds";

type CropTarget = { file: File; target: "avatar" | "background" };

const caption = "text-[10px] uppercase tracking-widest font-mono";

/** The banner's background: the preset when one is chosen (it wins), else the photo under a gradient. */
export function bannerStyle(preset: string | null, photoUrl: string, top: string, bottom: string): CSSProperties | null {
  const chosen = profileBackgroundPresets.find((p) => p.id === preset);
  if (chosen) return { background: chosen.css, backgroundSize: chosen.size };
  const photo = safePicture(photoUrl);
  if (photo) return { background: `linear-gradient(${top}, ${bottom}), ${cssUrl(photo)} center/cover` };
  return null;
}

function Card({ theme, children, label }: { theme: Theme; children: ReactNode; label?: string }) {
  return (
    <section
      aria-label={label}
      className="rounded-sm p-5"
      style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
    >
      {children}
    </section>
  );
}

function CardTitle({ theme, icon, children, right }: { theme: Theme; icon?: ReactNode; children: ReactNode; right?: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-3 mb-3">
      <div className={`${caption} flex items-center gap-2`} style={{ color: theme.accentSoft }}>
        {icon}
        {children}
      </div>
      {right}
    </div>
  );
}

function Note({ theme, children }: { theme: Theme; children: ReactNode }) {
  return (
    <p className="text-xs mb-3" style={{ color: withAlpha(theme.text, 0.5) }}>
      {children}
    </p>
  );
}

export function ProfileScreen(props: ProfileScreenProps) {
  const theme = useTheme();
  const p = props;
  const [cropTarget, setCropTarget] = useState<CropTarget | null>(null);
  const [uploadFailed, setUploadFailed] = useState(false);
  const avatarInput = useRef<HTMLInputElement>(null);
  const bannerInput = useRef<HTMLInputElement>(null);

  const pick = (target: CropTarget["target"]) => (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = "";
    if (file) setCropTarget({ file, target });
  };

  const confirmCrop = async (image: Blob | null) => {
    if (!cropTarget) return;
    setUploadFailed(false);
    try {
      const stored =
        cropTarget.target === "avatar" ? await p.uploadAvatarBlob(image) : await p.uploadProfileBackgroundBlob(image);
      if (!stored) setUploadFailed(true);
    } catch {
      setUploadFailed(true);
    } finally {
      setCropTarget(null);
    }
  };

  const banner = bannerStyle(
    p.profileBackgroundPreset,
    p.profileBackgroundUrl,
    withAlpha(theme.bg, 0.15),
    withAlpha(theme.bg, 0.55),
  );
  const hasBannerPhoto = !!p.profileBackgroundUrl;
  const hasAvatarPhoto = !!safePicture(p.avatarUrl);
  const zones = timeZones.includes(p.timezone) || !p.timezone ? timeZones : [p.timezone, ...timeZones];
  const input = { ...textInput(theme) };
  const inputClass = "w-full px-3 py-2 text-sm rounded-sm outline-none";

  return (
    <div className="max-w-[42rem] mx-auto px-4 py-8 md:px-8 flex flex-col gap-5" style={{ color: theme.text }}>
      <div>
        <div className={caption} style={screenCaption(theme)}>
          Your Profile
        </div>
        <h1 className="text-3xl mt-1" style={screenHeading(theme)}>
          Profile
        </h1>
      </div>

      {banner && (
        <div
          data-testid="profile-banner"
          data-photo={p.profileBackgroundPreset ? undefined : safePicture(p.profileBackgroundUrl)}
          className="w-full h-32 rounded-sm"
          style={banner}
        />
      )}

      <div className="flex gap-4 items-start">
        <div className="relative shrink-0">
          <Avatar avatarUrl={p.avatarUrl} avatarChoice={p.avatarChoice} name={p.name} sizeClass="w-20 h-20 text-2xl" />
          <button
            type="button"
            aria-label="Change photo"
            onClick={() => avatarInput.current?.click()}
            className="absolute -bottom-0.5 -right-0.5 w-7 h-7 rounded-full flex items-center justify-center"
            style={{ background: theme.panel, boxShadow: `0 0 0 2px ${theme.bg}`, color: theme.text }}
          >
            <Camera size={13} />
          </button>
          <input ref={avatarInput} type="file" accept="image/*" className="hidden" data-testid="avatar-input" onChange={pick("avatar")} />
        </div>
        <div className="flex-1 min-w-0 flex flex-col gap-3">
          <label className="block">
            <FieldLabel>Name</FieldLabel>
            <input
              aria-label="Name"
              value={p.name}
              maxLength={profileNameMaxLength}
              onChange={(e) => p.setName(e.target.value)}
              className={inputClass}
              style={input}
            />
          </label>
          <div>
            <div className="flex items-center justify-between">
              <FieldLabel>Personal motto (optional)</FieldLabel>
              <PublicToggle value={p.publicTagline} onToggle={() => p.setPublicTagline((v) => !v)} />
            </div>
            <input
              aria-label="Personal motto"
              value={p.tagline}
              maxLength={profileTaglineMaxLength}
              placeholder="Discipline is self-love."
              onChange={(e) => p.setTagline(e.target.value)}
              className={`${inputClass} italic`}
              style={input}
            />
          </div>
        </div>
      </div>

      <label className="block">
        <FieldLabel>Default nickname for new groups</FieldLabel>
        <Note theme={theme}>
          "Mommy," "Big Sister," whatever fits — used to seed your name the next time you join or create a group. Change
          your nickname within an existing group from that group's page in Groups.
        </Note>
        <input
          aria-label="Default nickname for new groups"
          value={p.familyNickname}
          maxLength={maxLengths.groupNickname}
          placeholder="e.g. Mommy"
          onChange={(e) => p.setFamilyNickname(e.target.value)}
          className={inputClass}
          style={input}
        />
      </label>

      <Card theme={theme} label="Username & Search">
        <CardTitle theme={theme} icon={<Search size={13} />}>
          Username &amp; Search
        </CardTitle>
        <Note theme={theme}>
          Pick a username so people can find you by searching. Nobody can search for you unless you also turn on
          "Discoverable" below — a username alone doesn't make you findable.
        </Note>
        <div className="flex gap-2">
          <input
            aria-label="Username"
            value={p.usernameDraft}
            placeholder="yourname"
            onChange={(e) => p.setUsernameDraft(e.target.value)}
            onBlur={() => void p.saveUsername()}
            className={inputClass}
            style={input}
          />
          <button
            type="button"
            disabled={p.usernameSaving}
            onClick={() => void p.saveUsername()}
            className="px-4 py-2 uppercase tracking-widest text-[11px] rounded-sm disabled:opacity-50"
            style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: fonts.mono }}
          >
            {p.usernameSaving ? "Saving…" : "Save"}
          </button>
        </div>
        {p.usernameError && (
          <p className="text-xs mt-2" style={{ color: errorColour }}>
            {p.usernameError}
          </p>
        )}
        <div className="mt-4 pt-4 flex items-center justify-between gap-4" style={{ borderTop: `1px solid ${withAlpha(theme.text, 0.1)}` }}>
          <div>
            <div className="text-sm">Discoverable by username</div>
            <div className="text-xs" style={{ color: withAlpha(theme.text, 0.5) }}>
              Lets anyone find your profile by searching your username. Off by default.
            </div>
          </div>
          <button
            type="button"
            role="switch"
            aria-checked={p.discoverable}
            aria-label="Discoverable by username"
            onClick={() => p.setDiscoverable((v) => !v)}
            className="relative shrink-0 rounded-full"
            style={{ width: 40, height: 24, background: p.discoverable ? theme.accent : withAlpha(theme.text, 0.2) }}
          >
            <span
              className="absolute rounded-full"
              style={{ width: 16, height: 16, top: 4, left: p.discoverable ? 22 : 4, background: theme.panel }}
            />
          </button>
        </div>
      </Card>

      <Card theme={theme} label="Profile Background">
        <CardTitle theme={theme} right={<PublicToggle value={p.publicBackground} onToggle={() => p.setPublicBackground((v) => !v)} />}>
          Profile Background
        </CardTitle>
        <Note theme={theme}>Shown at the top of your profile — visible to you and to group members viewing your profile.</Note>
        <div className="flex items-center gap-3 mb-3">
          <button
            type="button"
            onClick={() => bannerInput.current?.click()}
            className="px-3 py-2 text-[11px] uppercase tracking-widest rounded-sm"
            style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, color: theme.text, fontFamily: fonts.mono }}
          >
            {hasBannerPhoto ? "Replace photo" : "Upload photo"}
          </button>
          {(hasBannerPhoto || p.profileBackgroundPreset) && (
            <button
              type="button"
              onClick={() => {
                p.setProfileBackgroundUrl("");
                p.chooseBackgroundPreset(null);
              }}
              className="text-xs underline"
            >
              Remove
            </button>
          )}
          <input ref={bannerInput} type="file" accept="image/*" className="hidden" data-testid="banner-input" onChange={pick("background")} />
        </div>
        <div className="text-xs mb-2" style={{ color: withAlpha(theme.text, 0.5) }}>
          No photo? Pick a default:
        </div>
        <div className="flex flex-wrap gap-2">
          {profileBackgroundPresets.map((preset) => (
            <button
              key={preset.id}
              type="button"
              title={preset.label}
              aria-label={`Banner ${preset.label}`}
              aria-pressed={p.profileBackgroundPreset === preset.id}
              onClick={() => p.chooseBackgroundPreset(preset.id)}
              className="rounded-sm"
              style={{
                width: 44,
                height: 32,
                background: preset.css,
                backgroundSize: preset.size,
                outline: p.profileBackgroundPreset === preset.id ? `2px solid ${theme.accent}` : "none",
                outlineOffset: 2,
              }}
            />
          ))}
        </div>
      </Card>

      <div>
        <Note theme={theme}>No photo? Pick something that fits — from the brand, or an animal that does.</Note>
        <div className="flex flex-wrap gap-2">
          {avatarChoices.map((choice) => {
            const chosen = !hasAvatarPhoto && p.avatarChoice === choice.id;
            const look: CSSProperties =
              choice.type === "pattern"
                ? { background: choice.bg, backgroundSize: choice.size ?? "cover" }
                : { background: choice.iconBg };
            const Icon = choice.type === "icon" ? choice.icon : null;
            return (
              <button
                key={choice.id}
                type="button"
                title={choice.label}
                aria-label={`Avatar ${choice.label}`}
                aria-pressed={chosen}
                onClick={() => p.chooseGeneratedAvatar(choice.id)}
                className="rounded-full flex items-center justify-center"
                style={{ width: 44, height: 44, ...look, outline: chosen ? `2px solid ${theme.accent}` : "none", outlineOffset: 2 }}
              >
                {Icon && choice.type === "icon" && <Icon size={18} color={choice.iconColor} />}
              </button>
            );
          })}
        </div>
      </div>

      {uploadFailed && (
        <p role="alert" className="text-xs" style={{ color: errorColour }}>
          {uploadFailedText}
        </p>
      )}

      <Card theme={theme}>
        <div className="flex items-center gap-2 text-sm">
          <Award size={14} style={{ color: theme.accentSoft }} />
          Member since {formatMonthYear(p.joinDate)}
        </div>
      </Card>

      <Card theme={theme} label="Account">
        <div className="flex items-center justify-between gap-3">
          <div className="min-w-0">
            <div className="text-xs" style={{ color: withAlpha(theme.text, 0.5) }}>
              Signed in as
            </div>
            <div className="text-sm truncate">{p.userEmail}</div>
          </div>
          <button
            type="button"
            onClick={() => void p.signOut()}
            className="shrink-0 flex items-center gap-1.5 px-3 py-2 text-[11px] uppercase tracking-widest rounded-sm"
            style={{ border: `1px solid ${withAlpha(theme.text, 0.25)}`, fontFamily: fonts.mono }}
          >
            <LogOut size={12} /> Sign out
          </button>
        </div>
      </Card>

      <div className="grid grid-cols-2 md:grid-cols-4 gap-3">
        <Figure theme={theme} value={`${p.stats.pct}%`} label="This week" />
        <Figure
          theme={theme}
          value={
            <span className="flex items-center gap-1">
              <Flame size={18} style={{ color: theme.accent }} />
              {p.currentStreak}
              {p.graceUsed && (
                <span title="A missed day was forgiven to protect this streak">
                  <Shield size={12} style={{ opacity: 0.6 }} />
                </span>
              )}
            </span>
          }
          label="Day streak"
        />
        <Figure theme={theme} value={p.totalCompletedEver} label="Tasks done" />
        <Figure theme={theme} value={p.themeName} label="Current theme" />
      </div>

      <Card theme={theme} label="Badges">
        <CardTitle
          theme={theme}
          icon={<Trophy size={13} />}
          right={
            <button type="button" onClick={() => p.setBadgesVisible((v) => !v)} className="flex items-center gap-1 text-xs" style={{ opacity: 0.7 }}>
              {p.badgesVisible ? <Eye size={12} /> : <EyeOff size={12} />}
              {p.badgesVisible ? "Visible" : "Hidden"}
            </button>
          }
        >
          Badges
        </CardTitle>
        {p.earnedBadges.length === 0 ? (
          <p className="text-sm" style={{ opacity: 0.6 }}>
            Keep going — your first badge is a 3-day streak away.
          </p>
        ) : (
          <div className="flex flex-wrap gap-2">
            {p.earnedBadges.map((b) => (
              <BadgePill key={b.id} theme={theme} label={b.label} />
            ))}
          </div>
        )}
      </Card>

      <button
        type="button"
        onClick={() => p.setShowAsOthers(true)}
        className="flex items-center gap-2 px-4 py-3 rounded-sm text-sm text-left"
        style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}
      >
        <Eye size={14} />
        <span className="flex-1">Preview how others see you</span>
        <ChevronRight size={14} />
      </button>

      <Card theme={theme} label="About You">
        <CardTitle theme={theme}>About You (optional)</CardTitle>
        <Note theme={theme}>
          Never shown to group members or friends. "Public" also shows it on your public profile to anyone who finds you
          via search.
        </Note>
        <div className="flex flex-col gap-4">
          <div>
            <div className="flex items-center justify-between">
              <FieldLabel>Age</FieldLabel>
              <PublicToggle value={p.publicAge} onToggle={() => p.setPublicAge((v) => !v)} />
            </div>
            <input
              aria-label="Age"
              type="number"
              min={0}
              placeholder="—"
              value={p.age}
              onChange={(e) => p.setAge(e.target.value.slice(0, profileAgeMaxLength))}
              className={inputClass}
              style={input}
            />
          </div>
          <div>
            <div className="flex items-center justify-between">
              <FieldLabel>Pronouns</FieldLabel>
              <PublicToggle value={p.publicPronouns} onToggle={() => p.setPublicPronouns((v) => !v)} />
            </div>
            <PronounsPicker pronouns={p.pronouns} setPronouns={p.setPronouns} />
          </div>
          <div>
            <div className="flex items-center justify-between">
              <FieldLabel>Gender</FieldLabel>
              <PublicToggle value={p.publicGenderIdentity} onToggle={() => p.setPublicGenderIdentity((v) => !v)} />
            </div>
            <div className="flex flex-wrap gap-1.5">
              {genderOptions.map((g) => (
                <Chip key={g} active={p.genderIdentity === g} onClick={() => p.setGenderIdentity(g)}>
                  {g}
                </Chip>
              ))}
            </div>
          </div>
        </div>
      </Card>

      <Card theme={theme} label="Time Zone">
        <CardTitle theme={theme}>Time Zone</CardTitle>
        <Note theme={theme}>Used for your clock, and later for scheduled sends like the daily quote.</Note>
        <select
          aria-label="Time zone"
          value={p.timezone}
          onChange={(e) => p.setTimezone(e.target.value)}
          className={inputClass}
          style={{ ...input, background: theme.bg }}
        >
          {zones.map((z) => (
            <option key={z} value={z} style={{ color: "#000" }}>
              {z.replace(/_/g, " ")}
            </option>
          ))}
        </select>
      </Card>

      <button
        type="button"
        onClick={() => p.setScreen("themes")}
        className="flex items-center gap-2 px-4 py-3 rounded-sm text-sm"
        style={{ border: `1px solid ${withAlpha(theme.accent, 0.3)}`, background: theme.panel2 }}
      >
        <Palette size={14} /> Change your theme
      </button>

      <Card theme={theme} label="Your Groups">
        <CardTitle theme={theme}>Your Groups</CardTitle>
        <p className="text-sm mb-2" style={{ opacity: 0.7 }}>
          You're not part of a family or friend group yet.
        </p>
        <button type="button" onClick={() => p.setScreen("groups")} className="flex items-center gap-1 text-sm" style={{ color: theme.accentSoft }}>
          Explore group plans <ArrowRight size={13} />
        </button>
      </Card>

      <div className="flex flex-wrap gap-4 text-xs" style={{ opacity: 0.5 }}>
        <a href="/about.html" target="_blank" rel="noreferrer noopener">
          About
        </a>
        <a href="/support.html" target="_blank" rel="noreferrer noopener">
          Support
        </a>
        <a href="/privacy.html" target="_blank" rel="noreferrer noopener">
          Privacy Policy
        </a>
        <a href="/terms.html" target="_blank" rel="noreferrer noopener">
          Terms of Service
        </a>
      </div>

      {p.showAsOthers && <AsOthersSee {...p} />}

      {cropTarget && (
        <PhotoCropper
          file={cropTarget.file}
          aspect={cropTarget.target === "avatar" ? 1 : 3}
          shape={cropTarget.target === "avatar" ? "circle" : "rect"}
          title={cropTarget.target === "avatar" ? "Adjust Your Photo" : "Adjust Background Photo"}
          onCancel={() => setCropTarget(null)}
          onConfirm={confirmCrop}
        />
      )}
    </div>
  );
}

function Figure({ theme, value, label }: { theme: Theme; value: ReactNode; label: string }) {
  return (
    <div className="rounded-sm p-4" style={{ background: theme.panel, border: `1px solid ${withAlpha(theme.text, 0.1)}` }}>
      <div className="text-2xl truncate" style={{ fontFamily: fonts.heading }}>
        {value}
      </div>
      <div className={`${caption} mt-1`} style={{ opacity: 0.5 }}>
        {label}
      </div>
    </div>
  );
}

function BadgePill({ theme, label }: { theme: Theme; label: string }) {
  return (
    <span
      className="flex items-center gap-1 rounded-full px-2.5 py-1 text-[11px]"
      style={{ background: withAlpha(theme.accent, 0.15), color: theme.accentSoft }}
    >
      <Award size={11} />
      {label}
    </span>
  );
}

function AsOthersSee(p: ProfileScreenProps) {
  const theme = useTheme();
  const banner = bannerStyle(p.profileBackgroundPreset, p.profileBackgroundUrl, withAlpha(theme.bg, 0.1), withAlpha(theme.panel, 0.9));
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center p-4" style={{ background: "rgba(0,0,0,0.6)" }}>
      <div role="dialog" aria-label="As seen in your groups" className="relative w-full max-w-[20rem] rounded-sm overflow-hidden" style={{ background: theme.panel }}>
        <button
          type="button"
          aria-label="Close preview"
          onClick={() => p.setShowAsOthers(false)}
          className="absolute top-2 right-2 z-10"
          style={{ color: "#fff" }}
        >
          <X size={16} />
        </button>
        {banner && <div className="h-20" style={banner} />}
        <div className="p-5 flex flex-col items-center text-center gap-2">
          <div className={caption} style={{ color: theme.accentSoft }}>
            As seen in your groups
          </div>
          <Avatar avatarUrl={p.avatarUrl} avatarChoice={p.avatarChoice} name={p.name} sizeClass="w-16 h-16 text-xl" />
          <div className="text-lg" style={{ fontFamily: fonts.heading }}>
            {p.name}
          </div>
          <div className="text-xs" style={{ opacity: 0.6 }}>
            {p.currentStreak}-day streak
          </div>
          {p.badgesVisible && p.earnedBadges.length > 0 ? (
            <div className="flex flex-wrap justify-center gap-1.5">
              {p.earnedBadges.map((b) => (
                <BadgePill key={b.id} theme={theme} label={b.label} />
              ))}
            </div>
          ) : (
            <div className="text-xs" style={{ opacity: 0.5 }}>
              No badges shown
            </div>
          )}
          <p className="text-[11px] mt-2" style={{ opacity: 0.45 }}>
            Age, pronouns, and your motto stay private from group members, unless you've chosen to make them public in
            Settings.
          </p>
        </div>
      </div>
    </div>
  );
}
