import { createClient } from "@supabase/supabase-js";
import { backendAnonKey, backendUrl } from "./backendSettings";

// The one client of the backend, with the library's default options: the session lives in local
// storage, is refreshed before it runs out, and is taken from the address after a sign-in link.
// A build without a backend address talks to the server that serves the page.
export const backendClient = createClient(backendUrl || window.location.origin, backendAnonKey);
