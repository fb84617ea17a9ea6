// Time-based one-time passwords (RFC 6238 over RFC 4226), as an authenticator app computes them.
import { createHmac } from "node:crypto";

const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

/** Decodes RFC 4648 base32 (case-insensitive; spaces, dashes and padding ignored). */
export function base32Decode(text) {
  const clean = text.toUpperCase().replace(/[\s=-]/g, "");
  let bits = 0;
  let value = 0;
  const out = [];
  for (const char of clean) {
    const index = alphabet.indexOf(char);
    if (index < 0) throw new Error(`not base32: ${JSON.stringify(char)}`);
    value = (value << 5) | index;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push((value >>> bits) & 0xff);
    }
  }
  return Buffer.from(out);
}

/** HOTP value of `key` (bytes) at `counter`, `digits` long. */
export function hotp(key, counter, { digits = 6, algorithm = "sha1" } = {}) {
  const message = Buffer.alloc(8);
  message.writeBigUInt64BE(BigInt(counter));
  const mac = createHmac(algorithm, key).update(message).digest();
  const offset = mac[mac.length - 1] & 0x0f;
  const binary = (mac.readUInt32BE(offset) & 0x7fffffff) % 10 ** digits;
  return String(binary).padStart(digits, "0");
}

/** TOTP code of a base32 secret at `timeMs`, with 30-second steps. */
export function totp(secret, { timeMs = Date.now(), step = 30, digits = 6, algorithm = "sha1" } = {}) {
  const key = typeof secret === "string" ? base32Decode(secret) : secret;
  return hotp(key, Math.floor(timeMs / 1000 / step), { digits, algorithm });
}

/** Seconds left in the current 30-second step. */
export function secondsLeftInStep(timeMs = Date.now(), step = 30) {
  return step - (Math.floor(timeMs / 1000) % step);
}
