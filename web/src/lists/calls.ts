// The lists feature's reads of the backend.
import { backendClient } from "../backend/backendClient";
import type { Answer } from "../backend/query";
import type { ListShareInvite } from "../sharing/records";

/** An invite link's list, owner and permission (no row when there is no such invite). */
export const readListInvite = (id: string): PromiseLike<Answer<ListShareInvite[] | null>> =>
  backendClient.rpc("get_list_share_invite", { p_id: id }) as unknown as PromiseLike<Answer<ListShareInvite[] | null>>;
