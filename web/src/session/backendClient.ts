import { createClient } from "@supabase/supabase-js";
import { backendAnonKey, backendUrl } from "./backendSettings";

// A build made without the anonymous key still starts (the sign-in screen then reports the backend's
// refusal) instead of failing before anything is drawn.
if (!backendAnonKey) console.error("backend settings missing: the build has no anonymous key");

// The one client of the backend, with the library's default options: the session lives in local
// storage, is refreshed before it runs out, and is taken from the address after a sign-in link.
// A build without a backend address talks to the server that serves the page.
export const backendClient = createClient(backendUrl || window.location.origin, backendAnonKey || "unset");
