// Checks the TOTP helper against the published test vectors, so a failing end-to-end sign-in is
// never the helper's fault. Needs no server.
import { test } from "node:test";
import assert from "node:assert/strict";
import { base32Decode, totp } from "./totp.mjs";

test("RFC 6238 SHA-1 vectors", () => {
  const key = Buffer.from("12345678901234567890");
  const vectors = [
    [59, "94287082"],
    [1111111109, "07081804"],
    [1111111111, "14050471"],
    [1234567890, "89005924"],
    [2000000000, "69279037"],
    [20000000000, "65353130"],
  ];
  for (const [seconds, code] of vectors) {
    assert.equal(totp(key, { timeMs: seconds * 1000, digits: 8 }), code, `at ${seconds}`);
  }
  assert.equal(totp(key, { timeMs: 59_000 }), "287082");
});

test("base32 secrets as apps are given them", () => {
  assert.equal(base32Decode("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ").toString(), "12345678901234567890");
  assert.equal(base32Decode("gezd gnbv gy3t qojq gezd gnbv gy3t qojq").toString(), "12345678901234567890");
  assert.equal(base32Decode("MZXW6===").toString(), "foo");
  assert.throws(() => base32Decode("ABC1"));
});
