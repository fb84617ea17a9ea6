import { Cat, PawPrint, type LucideIcon } from "lucide-react";
import { safePicture } from "../backend/safeUrl";
import { useTheme } from "../ui/ThemeContext";

export type AvatarChoice =
  | { id: string; label: string; type: "pattern"; bg: string; size?: string }
  | { id: string; label: string; type: "icon"; icon: LucideIcon; iconBg: string; iconColor: string };

export const avatarChoices: readonly AvatarChoice[] = [
  {
    id: "leopard",
    label: "Leopard",
    type: "pattern",
    bg:
      "radial-gradient(circle at 30% 30%, #1F160F 20%, transparent 22%), " +
      "radial-gradient(circle at 68% 55%, #1F160F 17%, transparent 19%), " +
      "radial-gradient(circle at 80% 22%, #1F160F 16%, transparent 18%), " +
      "radial-gradient(circle at 38% 78%, #1F160F 18%, transparent 20%), " +
      "radial-gradient(circle at 15% 55%, #1F160F 15%, transparent 17%), #C99A5B",
    size: "cover",
  },
  {
    id: "croc",
    label: "Croc",
    type: "pattern",
    bg: "linear-gradient(45deg, #170F0C 25%, transparent 25%), linear-gradient(-45deg, #170F0C 25%, transparent 25%), #4A3223",
    size: "12px 12px",
  },
  {
    id: "coravel",
    label: "Coravel",
    type: "pattern",
    bg: "linear-gradient(120deg, #6B5748, #C9A576 35%, #6B5748 60%, #B08A5B 100%)",
    size: "cover",
  },
  {
    id: "snake",
    label: "Snakeskin",
    type: "pattern",
    bg: "repeating-radial-gradient(circle at 0 0, #1D1315 0 2px, transparent 3px 10px), #6B5748",
    size: "11px 11px",
  },
  { id: "panther", label: "Panther", type: "icon", icon: Cat, iconBg: "#1B1716", iconColor: "#C9A576" },
  { id: "paw", label: "Paw", type: "icon", icon: PawPrint, iconBg: "#3B2A22", iconColor: "#F2E7DA" },
];

export interface AvatarProps {
  avatarUrl?: string | null;
  avatarChoice?: string | null;
  name?: string | null;
  sizeClass?: string;
}

export function Avatar({ avatarUrl, avatarChoice, name, sizeClass = "" }: AvatarProps) {
  const theme = useTheme();
  const base = `${sizeClass} rounded-full shrink-0 overflow-hidden flex items-center justify-center`;
  const photo = safePicture(avatarUrl);
  if (photo) {
    return (
      <div className={base} data-avatar="photo">
        <img src={photo} alt="" className="w-full h-full object-cover" />
      </div>
    );
  }
  const choice = avatarChoices.find((c) => c.id === avatarChoice);
  if (choice?.type === "pattern") {
    return (
      <div
        className={base}
        data-avatar={choice.id}
        style={{ background: choice.bg, backgroundSize: choice.size ?? "cover" }}
      />
    );
  }
  if (choice?.type === "icon") {
    const Icon = choice.icon;
    return (
      <div className={base} data-avatar={choice.id} style={{ background: choice.iconBg }}>
        <Icon size={16} color={choice.iconColor} />
      </div>
    );
  }
  return (
    <div
      className={base}
      data-avatar="initial"
      style={{ background: theme.accent, color: theme.textOnAccent, fontFamily: "Playfair Display, serif" }}
    >
      {(name ?? "").charAt(0).toUpperCase()}
    </div>
  );
}
