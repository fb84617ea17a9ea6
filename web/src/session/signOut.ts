import { backendClient } from "../backend/backendClient";
import { noteOwnSignOut } from "../backend/sessionEnded";

/** Signs out with the client's default scope ("global"): every session of the user ends. */
export async function signOutEverywhere(): Promise<void> {
  noteOwnSignOut();
  try {
    const { error } = await backendClient.auth.signOut();
    if (error) console.error("signOut failed:", error);
  } catch (error) {
    console.error("signOut failed:", error);
  }
}
