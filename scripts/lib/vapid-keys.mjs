// Prints a new VAPID key pair for web push, base64url: the private scalar, a space, the public point.
import { createECDH } from "node:crypto";

const ecdh = createECDH("prime256v1");
ecdh.generateKeys();
const scalar = ecdh.getPrivateKey();
const padded = Buffer.concat([Buffer.alloc(32 - scalar.length), scalar]);
console.log(`${padded.toString("base64url")} ${ecdh.getPublicKey().toString("base64url")}`);
