// Reading the backend's answers where the client library is not in between: the path a request went
// to, and the error code of an answer's body.

/** The path of a fetch's input (a string, a URL or a Request). */
export function requestPath(input: Parameters<typeof fetch>[0]): string {
  const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
  return new URL(url, "http://page").pathname;
}

/** The error code of an answer's body: `code`, else the auth service's `error_code`; "" without one. */
export function codeOf(body: unknown): string {
  if (!body || typeof body !== "object") return "";
  const { code, error_code: errorCode } = body as { code?: unknown; error_code?: unknown };
  if (typeof code === "string") return code;
  return typeof errorCode === "string" ? errorCode : "";
}
