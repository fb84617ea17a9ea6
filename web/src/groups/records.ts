// Groups as the screens hold them, and the plain rules the screens show: ranking, counts, the
// invite code's id and the member card's badges.
import { badgesFor, type Badge } from "../planner/stats";
import type { DateKey } from "../store/dates";

/** A group of the signed-in user. */
export interface Group {
  id: string;
  name: string;
  createdBy: string | null;
}

/** One member's row of `group_stats`. */
export interface GroupMemberStats {
  user_id: string;
  name: string;
  raw_nickname?: string | null;
  avatar_url?: string | null;
  avatar_choice?: string | null;
  completions_week: number;
  active_today: boolean;
  current_streak?: number | null;
  total_completed_ever?: number | null;
  badges_visible?: boolean | null;
  join_date?: DateKey | null;
  profile_background_preset?: string | null;
  profile_background_url?: string | null;
}

export interface GroupInvite {
  id: string;
  group_id: string;
  group_name: string;
}

export interface GroupEvent {
  id: string;
  group_id: string;
  created_by: string;
  name: string;
  date: DateKey;
}

export interface OwnershipOffer {
  id: string;
  group_id: string;
  from_user: string;
  groups?: { name?: string | null } | null;
}

export interface OutgoingOffer {
  id: string;
  to_user: string;
}

export const demoGroupMembers: readonly GroupMemberStats[] = [
  { user_id: "demo-a", name: "Morgan", completions_week: 12, active_today: true },
  { user_id: "demo-b", name: "Jordan", completions_week: 7, active_today: false },
];

/** A membership row with its embedded group, as the memberships load reads it. */
export interface MembershipRow {
  group_id: string;
  groups?: { name?: string | null; created_by?: string | null } | null;
}

export const toGroup = (row: MembershipRow): Group => ({
  id: row.group_id,
  name: row.groups?.name || "Group",
  createdBy: row.groups?.created_by ?? null,
});

/** Highest weekly figure first; equal figures keep the procedure's order. */
export const rankMembers = (members: readonly GroupMemberStats[]): GroupMemberStats[] =>
  [...members].sort((a, b) => (b.completions_week ?? 0) - (a.completions_week ?? 0));

export const streakMemberCount = (members: readonly GroupMemberStats[]): number =>
  members.filter((m) => (m.current_streak ?? 0) >= 3).length;

export const memberCountLabel = (n: number): string => `${n} member${n === 1 ? "" : "s"}`;

export const streakLine = (n: number): string =>
  n === 1 ? `${n} member has a 3+ day streak this week` : `${n} members have a 3+ day streak this week`;

/**
 * The invite id in a pasted code: the text between the first "join=" and the next one (or the end),
 * else the whole code. Empty when there is nothing to look up.
 */
export function inviteIdFromCode(code: string): string {
  const trimmed = code.trim();
  const at = trimmed.indexOf("join=");
  if (at < 0) return trimmed;
  const rest = trimmed.slice(at + "join=".length);
  const next = rest.indexOf("join=");
  return next < 0 ? rest : rest.slice(0, next);
}

/** The badges a member shows on their card: none unless they let others see them. */
export const memberBadges = (m: GroupMemberStats): Badge[] =>
  m.badges_visible ? badgesFor(m.current_streak ?? 0, m.total_completed_ever ?? 0) : [];
