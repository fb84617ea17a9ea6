/*
 * Signs and checks HS256 JSON Web Tokens under one fixed header. jwt_verify checks in a fixed
 * order and reports the first failure: three dot-separated parts that decode to JSON objects, then
 * the header's alg, then the HMAC over the first two parts, then exp and nbf.
 */
#include "core/jwt.h"

#include "core/base64url.h"
#include "core/crypto.h"

namespace vantry::core {

namespace {
// Computed once at static initialisation, so every token signed here carries the same header text.
const std::string header_b64 = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
}

std::string jwt_sign(const nlohmann::json& payload, std::string_view secret) {
    std::string signing_input = header_b64 + "." + base64url_encode(payload.dump());
    return signing_input + "." + base64url_encode(hmac_sha256(secret, signing_input));
}

JwtResult jwt_verify(std::string_view token, std::string_view secret, long long now) {
    JwtResult r;
    auto d1 = token.find('.');
    if (d1 == std::string_view::npos) return r;
    auto d2 = token.find('.', d1 + 1);
    // Fewer or more than two dots leaves r.error at its default, malformed.
    if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) return r;
    auto header = base64url_decode(token.substr(0, d1));
    auto payload = base64url_decode(token.substr(d1 + 1, d2 - d1 - 1));
    auto sig = base64url_decode(token.substr(d2 + 1));
    if (!header || !payload || !sig) return r;
    auto h = nlohmann::json::parse(*header, nullptr, false);
    auto p = nlohmann::json::parse(*payload, nullptr, false);
    if (h.is_discarded() || p.is_discarded() || !h.is_object() || !p.is_object()) return r;
    if (!h.contains("alg") || h["alg"] != "HS256") {
        r.error = JwtError::bad_algorithm;
        return r;
    }
    // The tag covers the token's own text up to the second dot, not a re-encoding of the parsed
    // parts.
    auto expected = hmac_sha256(secret, token.substr(0, d2));
    if (!constant_time_equal(expected, *sig)) {
        r.error = JwtError::bad_signature;
        return r;
    }
    // A missing or non-numeric exp counts as expired, and an exp equal to now is already expired.
    if (!p.contains("exp") || !p["exp"].is_number() || p["exp"].get<double>() <= static_cast<double>(now)) {
        r.error = JwtError::expired;
        return r;
    }
    // nbf tolerates 30 seconds of clock difference: at now 1000, an nbf of 1030 passes and 1031
    // fails.
    if (p.contains("nbf") && (!p["nbf"].is_number() || p["nbf"].get<double>() > static_cast<double>(now) + 30)) {
        r.error = JwtError::not_yet_valid;
        return r;
    }
    r.payload = std::move(p);
    return r;
}

std::string make_anon_key(std::string_view secret) {
    // Fixed times keep the key stable across restarts; it changes only with the secret.
    nlohmann::json payload = {
        {"iss", "vantry-server"}, {"ref", "local-backend-1"}, {"role", "anon"}, {"iat", 1765756800}, {"exp", 2081116800}};
    return jwt_sign(payload, secret);
}

} // namespace vantry::core
