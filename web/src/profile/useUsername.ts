// The user name: the stored one, the field's draft and its save.
import { useState } from "react";
import type { StoreClient } from "../store/client";
import { checkUsername, saveUsername as storeUsername } from "../store/username";

export function useUsername(client: StoreClient, userId: string | undefined) {
  const [username, setUsername] = useState("");
  const [usernameDraft, setUsernameDraft] = useState("");
  const [usernameSaving, setUsernameSaving] = useState(false);
  const [usernameError, setUsernameError] = useState("");
  // The name the last save stored; its confirmation shows while the field still holds it.
  const [justSaved, setJustSaved] = useState<string | null>(null);

  const saveUsername = async () => {
    if (!userId) return;
    const draft = usernameDraft;
    setUsernameError("");
    setJustSaved(null);
    const sends = checkUsername(draft, username).action === "save";
    if (sends) setUsernameSaving(true);
    const result = await storeUsername(client, userId, draft, username);
    if (sends) setUsernameSaving(false);
    setUsername(result.username);
    setUsernameError(result.error);
    if (result.sent && !result.error) setJustSaved(result.username);
  };
  const usernameSaved =
    justSaved !== null && usernameDraft.trim() === justSaved
      ? justSaved
        ? "Username saved."
        : "Username removed."
      : "";

  /** The stored name, as loaded: the draft starts from it. */
  const loaded = (stored: string) => {
    setUsername(stored);
    setUsernameDraft(stored);
  };

  return {
    username,
    usernameDraft,
    setUsernameDraft,
    usernameSaving,
    usernameError,
    usernameSaved,
    saveUsername,
    loaded,
  };
}
