#pragma once
// Web push messages: RFC 8291 "aes128gcm" payload encryption and RFC 8292 VAPID tokens (ES256),
// with OpenSSL. Keys travel as base64url texts, as browsers and the settings hold them.
#include <cstdint>
#include <optional>
#include <string>

namespace vantry::notify {

// A P-256 key pair: the 32-byte private scalar and the 65-byte uncompressed public point.
struct EcKeyPair {
    std::string private_key;
    std::string public_key;
};

EcKeyPair generate_ec_key();
// The pair of a private scalar; nullopt when it is not one of the curve's.
std::optional<EcKeyPair> ec_key_from_private(const std::string& private_key);

// The message body for one subscription: header (salt, record size 4096, the sender's public key)
// and one record. salt and sender are random unless given (tests). nullopt when the subscription's
// keys are not usable (a point off the curve, an authentication secret that is not 16 bytes) or the
// plaintext does not fit one record.
std::optional<std::string> encrypt_aes128gcm(const std::string& plaintext, const std::string& ua_public,
                                             const std::string& auth_secret,
                                             const std::optional<std::string>& salt = std::nullopt,
                                             const std::optional<EcKeyPair>& sender = std::nullopt);

// The scheme://host[:port] of a push endpoint (the token's audience), or nullopt when it is not an
// https address with a host.
std::optional<std::string> endpoint_origin(const std::string& endpoint);

// "vapid t=<ES256 token>, k=<public key>" for the endpoint's origin, valid until expires_at (seconds
// since the epoch; RFC 8292 allows at most a day ahead).
std::optional<std::string> vapid_authorization(const std::string& endpoint, const std::string& subject, const EcKeyPair& vapid,
                                               std::int64_t expires_at);

} // namespace vantry::notify
