/** A `list_shares` row; a friend's public list travels in the same shape with permission "public". */
export interface ListShare {
  id?: string;
  owner_id: string;
  owner_name?: string;
  list_type: string;
  list_key: string;
  list_name?: string;
  permission?: string;
  [column: string]: unknown;
}

/** A friend's public list opened on "public-list". */
export interface PublicListRef {
  owner_id: string;
  owner_name: string;
  list_type: string;
  list_key: string;
  list_name: string;
}

/** A `list_share_invites` row: an invite link's owner, list and permission. */
export interface ListShareInvite {
  id: string;
  owner_id: string;
  owner_name?: string;
  list_type: string;
  list_key: string;
  list_name?: string;
  permission: string;
}
