import { stateContext } from "../ui/stateContext";

/** The signed-in account's own actions, which the shell composes from every feature's state. */
export interface Account {
  userEmail: string;
  /** Stores what is still pending, then ends the session. */
  signOut: () => Promise<void>;
  /** Downloads the user's data as one file; gives the file's name. */
  exportMyData: () => string;
}

export const [AccountProvider, useAccount] = stateContext<Account>("Account");
