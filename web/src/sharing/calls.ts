// What the sharing features ask of the backend. Reads never throw: a failure comes back as the
// answer's error (or a failed read), for the hook that asked to log or pass over.
import { backendClient } from "../backend/backendClient";
import { settle, type Answer } from "../backend/query";
import { PAGE_SIZE, readAllPages, type Read } from "../store/firstLoad";
import type { Row } from "../store/client";
import type { ListShare } from "./records";

/** The list kind of a share, a trip or an event: where its tasks are found. */
export type ListType = "category" | "trip" | "event";

/** Sends at once; a call that throws before it is sent answers with that error. */
function ask(call: () => PromiseLike<Answer>): Promise<Answer> {
  try {
    return settle(call());
  } catch (error) {
    return Promise.resolve({ data: null, error });
  }
}

const readAll = <T>(what: string, page: (from: number, to: number) => PromiseLike<Answer>): Promise<Read<T>> =>
  readAllPages<T>(page, PAGE_SIZE, what).catch((error: unknown) => ({ ok: false as const, error }));

/** The shares the user received, newest first. */
export const readReceivedShares = (userId: string) =>
  readAll<ListShare>("list_shares", (from, to) =>
    backendClient
      .from("list_shares")
      .select("*")
      .eq("shared_with_id", userId)
      .order("created_at", { ascending: false })
      .order("id", { ascending: false })
      .range(from, to),
  );

/** The shares the owner made of one list, oldest first. */
export const readOwnShares = (ownerId: string, listType: string, listKey: string) =>
  readAll<ListShare>("list_shares", (from, to) =>
    backendClient
      .from("list_shares")
      .select("*")
      .eq("owner_id", ownerId)
      .eq("list_type", listType)
      .eq("list_key", listKey)
      .order("created_at", { ascending: true })
      .order("id", { ascending: true })
      .range(from, to),
  );

/** The owner's tasks of one shared list, as the viewer's row rules let them be read. */
export function readSharedTasks(owner: string, listType: string, listKey: string) {
  const column = listType === "category" ? "category" : listType === "trip" ? "trip_id" : "event_id";
  return readAll<Row>("tasks", (from, to) =>
    backendClient
      .from("tasks")
      .select("*")
      .eq("user_id", owner)
      .eq(column, listKey)
      .order("created_at", { ascending: true })
      .order("id", { ascending: true })
      .range(from, to),
  );
}

/** The names of everyone in a list, by user id; none when they cannot be read. */
export async function readParticipantNames(
  owner: string,
  listType: string,
  listKey: string,
): Promise<Record<string, string>> {
  const { data } = await ask(() =>
    backendClient.rpc("list_participant_names", { p_owner: owner, p_type: listType, p_key: listKey }),
  );
  const names: Record<string, string> = {};
  if (Array.isArray(data)) for (const row of data as { user_id: string; name: string }[]) names[row.user_id] = row.name;
  return names;
}

export const acceptListShareInvite = (inviteId: string) =>
  ask(() => backendClient.rpc("accept_list_share_invite", { p_invite_id: inviteId }));

/** A share ended by its recipient or its owner; the answer is not examined, a reload shows what is stored. */
export const deleteListShare = (shareId: string) =>
  ask(() => backendClient.from("list_shares").delete().eq("id", shareId));

export const setSharedTaskDone = (taskId: string, day: string, done: boolean) =>
  ask(() => backendClient.rpc("toggle_shared_task_complete", { p_task_id: taskId, p_date: day, p_done: done }));

export const insertSharedTask = (row: Row) => ask(() => backendClient.from("tasks").insert(row));

export const deleteSharedTask = (taskId: string) => ask(() => backendClient.from("tasks").delete().eq("id", taskId));

export const createListShareInvite = (invite: Row) =>
  ask(() => backendClient.from("list_share_invites").insert(invite).select().single());

export const blockUser = (target: string) => ask(() => backendClient.rpc("block_user", { p_target: target }));
