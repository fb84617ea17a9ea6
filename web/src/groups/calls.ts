// What the Groups screen asks of the backend. Reads answer data or an error and never throw; writes
// hand back the client's own answer. The backend's rules and procedures decide what each person may do.
import { backendClient } from "../backend/backendClient";
import { postApi } from "../backend/postApi";
import { settle, type Answer } from "../backend/query";
import { PAGE_SIZE, readAllPages } from "../store/firstLoad";
import {
  toGroup,
  type Group,
  type GroupEvent,
  type GroupInvite,
  type GroupMemberStats,
  type MembershipRow,
  type OutgoingOffer,
  type OwnershipOffer,
} from "./records";

/** Fire and forget: the answer, or a failure, changes nothing on the screen. */
const send = (request: PromiseLike<unknown>): Promise<void> =>
  Promise.resolve(request).then(
    () => undefined,
    () => undefined,
  );

export function notifyInBackground(path: string, body: unknown, failure: string) {
  postApi(path, body).catch((error: unknown) => console.error(failure, error));
}

// ---- Reads

export async function readMemberships(userId: string): Promise<Answer<Group[]>> {
  const { data, error } = await settle(
    backendClient.from("group_members").select("group_id, groups(name, created_by)").eq("user_id", userId),
  );
  if (error || !Array.isArray(data)) return { data: null, error: error ?? new Error("no rows") };
  return { data: (data as MembershipRow[]).map(toGroup), error: null };
}

/** Ownership offers made to the user and not yet answered. */
export async function readOffersToMe(userId: string): Promise<Answer<OwnershipOffer[]>> {
  const { data, error } = await settle(
    backendClient
      .from("group_ownership_transfers")
      .select("id, group_id, from_user, groups(name)")
      .eq("to_user", userId)
      .eq("status", "pending"),
  );
  if (error || !Array.isArray(data)) return { data: null, error: error ?? "no rows" };
  return { data: data as OwnershipOffer[], error: null };
}

/** The user's own open offer in a group, if any. */
export const readOwnOpenOffer = (groupId: string, userId: string): Promise<Answer<OutgoingOffer | null>> =>
  settle(
    backendClient
      .from("group_ownership_transfers")
      .select("id, to_user")
      .eq("group_id", groupId)
      .eq("from_user", userId)
      .eq("status", "pending")
      .maybeSingle(),
  );

/** The members' `group_stats` rows: a non-list answer is no members. */
export async function readGroupStats(groupId: string): Promise<Answer<GroupMemberStats[]>> {
  const { data, error } = await settle(backendClient.rpc("group_stats", { gid: groupId }));
  if (error) return { data: null, error };
  return { data: Array.isArray(data) ? (data as GroupMemberStats[]) : [], error: null };
}

/** Every event of a group, past ones included, oldest first. */
export async function readGroupEvents(groupId: string): Promise<Answer<GroupEvent[]>> {
  const read = await readAllPages<GroupEvent>(
    (from, to) =>
      backendClient
        .from("group_events")
        .select("*")
        .eq("group_id", groupId)
        .order("date", { ascending: true })
        .order("id", { ascending: true })
        .range(from, to),
    PAGE_SIZE,
    "group_events",
  );
  return read.ok ? { data: read.rows, error: null } : { data: null, error: read.error };
}

/**
 * The invite; "refused" when it exists but cannot be used by this user (a block); "unknown" when
 * no invite has that id; nothing when the look-up failed.
 */
export async function findInvite(inviteId: string): Promise<GroupInvite | "refused" | "unknown" | undefined> {
  const { data, error } = await settle(backendClient.rpc("get_group_invite", { p_id: inviteId }));
  if (isRefusal(error)) return "refused";
  if (error || !Array.isArray(data)) return undefined;
  return (data[0] as GroupInvite | undefined) ?? "unknown";
}

const isRefusal = (error: unknown): boolean => (error as { code?: unknown } | null)?.code === "42501";

// ---- Writes

export const createGroup = (id: string, name: string, nickname: string) =>
  backendClient.rpc("create_group", { p_id: id, p_name: name, p_nickname: nickname });

export const createInvite = (group: Group, userId: string) =>
  backendClient
    .from("group_invites")
    .insert({ group_id: group.id, group_name: group.name, created_by: userId })
    .select()
    .single();

export const emailInvite = (inviteId: string, email: string) =>
  postApi("/api/send-group-invite-email", { inviteId, email }, { timeoutMs: 20000 });

export const joinByInvite = (inviteId: string, nickname: string) =>
  backendClient.rpc("join_group_by_invite", { p_invite_id: inviteId, p_nickname: nickname });

export const leaveGroup = (groupId: string, userId: string) =>
  send(backendClient.from("group_members").delete().eq("group_id", groupId).eq("user_id", userId));

/** The user's name in one group; the answer names the row written, none when nothing was. */
export const saveGroupNickname = (groupId: string, userId: string, nickname: string) =>
  Promise.resolve(
    backendClient
      .from("group_members")
      .update({ nickname })
      .eq("group_id", groupId)
      .eq("user_id", userId)
      .select("group_id"),
  );

export const removeMember = (groupId: string, target: string) =>
  backendClient.rpc("remove_group_member", { p_group_id: groupId, p_target: target });

export const blockUser = (target: string) => backendClient.rpc("block_user", { p_target: target });

export const cheer = (groupId: string, userId: string, target: string) =>
  void send(backendClient.from("group_cheers").insert({ group_id: groupId, from_user: userId, to_user: target }));

export const sendFriendRequest = (target: string) => backendClient.rpc("send_friend_request", { p_target: target });

export const requestOwnershipTransfer = (groupId: string, target: string) =>
  backendClient.rpc("request_group_ownership_transfer", { p_group_id: groupId, p_to_user: target });

export const respondOwnershipTransfer = (offerId: string, accept: boolean) =>
  backendClient.rpc("respond_group_ownership_transfer", { p_transfer_id: offerId, p_accept: accept });

export const cancelOwnershipTransfer = (offerId: string) =>
  send(backendClient.from("group_ownership_transfers").delete().eq("id", offerId));

export const addGroupEvent = (groupId: string, userId: string, name: string, date: string) =>
  backendClient.from("group_events").insert({ group_id: groupId, created_by: userId, name, date });

export const deleteGroupEvent = (id: string) => void send(backendClient.from("group_events").delete().eq("id", id));
