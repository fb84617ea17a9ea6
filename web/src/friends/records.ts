// Rows of the friends procedures as the screens read them (snake_case, as they come).

/** A row of `list_friends`, shown by its nickname when that is not empty, else by its name. */
export interface Friend {
  friend_id: string;
  name: string;
  nickname: string | null;
  avatar_url: string | null;
}

export interface IncomingRequest {
  id: string;
  name: string;
  avatar_url: string | null;
}

export interface OutgoingRequest {
  id?: string;
  name: string;
}

export interface SearchResult {
  id: string;
  name: string;
  username: string;
  avatar_url: string | null;
}

export interface FriendInvite {
  id: string;
  owner_id: string;
  owner_name: string;
}

/** The first row of `public_profile`: only what the person made public is filled in. */
export interface PublicProfileRow {
  name?: string | null;
  username?: string | null;
  avatar_url?: string | null;
  avatar_choice?: string | null;
  join_date?: string | null;
  tagline?: string | null;
  age?: string | null;
  pronouns?: string[] | null;
  gender_identity?: string | null;
  profile_background_preset?: string | null;
  profile_background_url?: string | null;
}

export type FriendProfileRow = Pick<
  PublicProfileRow,
  "name" | "avatar_url" | "avatar_choice" | "join_date" | "profile_background_preset" | "profile_background_url"
>;

/** A row of `public_list_names`. */
export interface PublicListRow {
  list_type: string;
  list_key: string;
  list_name: string;
}

/** The display name of a friend: the nickname when not empty, else the name. */
export function friendDisplayName(friend: Pick<Friend, "name" | "nickname">): string {
  return friend.nickname ? friend.nickname : (friend.name ?? "");
}

/** The rows of an answer, or none when it holds no list. */
export function rowsOf<T>(data: unknown): T[] {
  return Array.isArray(data) ? (data as T[]) : [];
}

/** The first row of an answer, or null. */
export function firstRow<T>(data: unknown): T | null {
  if (Array.isArray(data)) return (data[0] as T | undefined) ?? null;
  return data && typeof data === "object" ? (data as T) : null;
}
