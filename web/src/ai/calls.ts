// What the AI screens ask of the application server: suggestions for a prompt.
import { postApi, type PostApiOptions } from "../backend/postApi";
import { isObject, readSuggestions, type AiRequestKind, type Suggestion } from "./suggestions";

export const GENERATE_TIMEOUT_MS = 30_000;
export const GENERATION_FAILED = "Generation failed";

/** The one request for suggestions; fails with the server's `error`, "Generation failed" or the runtime's message. */
export async function callGenerate(
  kind: AiRequestKind,
  prompt: string,
  eventName?: string,
  options: PostApiOptions = {},
): Promise<Suggestion[]> {
  const body: Record<string, string> = { kind, prompt };
  if (eventName !== undefined) body.eventName = eventName;
  const answer = await postApi("/api/generate", body, { timeoutMs: GENERATE_TIMEOUT_MS, ...options });
  const reply = isObject(answer.body) ? answer.body : {};
  if (!answer.ok) {
    const error = typeof reply.error === "string" && reply.error.trim() ? reply.error : GENERATION_FAILED;
    throw new Error(error);
  }
  if (!Array.isArray(reply.suggestions)) throw new Error(GENERATION_FAILED);
  return readSuggestions(reply.suggestions);
}
