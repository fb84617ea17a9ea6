// An access token for a seeded session, signed with the benchmark server's secret, as the server
// itself would issue it after a sign-in.
import { createHmac } from "node:crypto";

export function userToken(secret, uid, sid) {
  const b64 = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
  const now = Math.floor(Date.now() / 1000);
  const claims = {
    sub: uid,
    role: "authenticated",
    aud: "authenticated",
    aal: "aal1",
    amr: [{ method: "otp", timestamp: now }],
    session_id: sid,
    iat: now,
    exp: now + 3600,
  };
  const input = `${b64({ alg: "HS256", typ: "JWT" })}.${b64(claims)}`;
  return `${input}.${createHmac("sha256", secret).update(input).digest("base64url")}`;
}
