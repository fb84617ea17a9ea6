// The user name: the stored one, the field's draft and its save.
import { useState } from "react";
import type { StoreClient } from "../store/client";
import { checkUsername, saveUsername as storeUsername } from "../store/username";

export function useUsername(client: StoreClient, userId: string | undefined) {
  const [username, setUsername] = useState("");
  const [usernameDraft, setUsernameDraft] = useState("");
  const [usernameSaving, setUsernameSaving] = useState(false);
  const [usernameError, setUsernameError] = useState("");

  const saveUsername = async () => {
    if (!userId) return;
    const draft = usernameDraft;
    setUsernameError("");
    const sends = checkUsername(draft, username).action === "save";
    if (sends) setUsernameSaving(true);
    const result = await storeUsername(client, userId, draft, username);
    if (sends) setUsernameSaving(false);
    setUsername(result.username);
    setUsernameError(result.error);
  };

  /** The stored name, as loaded: the draft starts from it. */
  const loaded = (stored: string) => {
    setUsername(stored);
    setUsernameDraft(stored);
  };

  return { username, usernameDraft, setUsernameDraft, usernameSaving, usernameError, saveUsername, loaded };
}
