import { backendClient } from "../backend/backendClient";

/** Signs out with the client's default scope ("global"): every session of the user ends. */
export async function signOutEverywhere(): Promise<void> {
  try {
    const { error } = await backendClient.auth.signOut();
    if (error) console.error("signOut failed:", error);
  } catch (error) {
    console.error("signOut failed:", error);
  }
}
