// A call of the application server: POST, JSON, the session's bearer token. Nothing is sent while
// nobody is signed in; only a 2xx answer holding a JSON object counts as a success.
import { backendClient } from "../session/backendClient";
import { apiUrl } from "../shell/settings";

export interface ApiAnswer {
  ok: boolean;
  status: number;
  body: Record<string, unknown> | null;
}

export async function accessToken(): Promise<string | null> {
  const { data } = await backendClient.auth.getSession();
  return data.session?.access_token ?? null;
}

/** Throws only on a network failure; a refusal is an answer with ok false. */
export async function postApi(path: string, body: unknown, { timeoutMs = 20000 } = {}): Promise<ApiAnswer> {
  const token = await accessToken();
  if (!token) return { ok: false, status: 0, body: null };
  const res = await fetch(apiUrl(path), {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  let parsed: unknown = null;
  try {
    parsed = await res.json();
  } catch {
    parsed = null;
  }
  const object = parsed !== null && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  return { ok: res.ok && object !== null, status: res.status, body: object };
}
